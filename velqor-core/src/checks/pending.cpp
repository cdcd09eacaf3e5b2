// Check groups not written yet: each finds nothing until its own file replaces it here.
#include "checks/groups.h"

namespace velqor {

FindingsResult check_identity(const CheckContext&) { return std::vector<Finding>{}; }
FindingsResult check_layout(const CheckContext&) { return std::vector<Finding>{}; }
FindingsResult check_punctuation(const CheckContext&) { return std::vector<Finding>{}; }
FindingsResult check_sealing(const CheckContext&) { return std::vector<Finding>{}; }
FindingsResult check_structure(const CheckContext&) { return std::vector<Finding>{}; }

}  // namespace velqor
