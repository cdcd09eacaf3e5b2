// The program's entry: the window program, or with --self-test one check of one document.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velqor::desktop {

// Exit codes of the process.
inline constexpr int kExitOk = 0;       // self-test printed its result; window closed normally
inline constexpr int kExitFailure = 1;  // self-test failed; window program could not start
inline constexpr int kExitUsage = 2;    // wrong argument count after "--self-test"

inline constexpr std::string_view kSelfTestFlag = "--self-test";
inline constexpr std::string_view kSelfTestUsage =
    "用法：velqor-check --self-test <文档.docx> <输出目录>\n";

// Lets a write past the file-size limit (ulimit -f) fail with EFBIG, reported as any failed
// write is, instead of the signal SIGXFSZ ending the program without a word and leaving its
// temporary files behind. Called first thing by every program that runs the bridge.
void ignore_file_size_signal();

// The program's entry with the arguments after its own name; ignores the file-size signal first.
int desktop_main(std::span<const std::string> args);

}  // namespace velqor::desktop
