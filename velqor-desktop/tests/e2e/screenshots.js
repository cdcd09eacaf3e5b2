// Pictures of the window for the README, taken through WebDriver like the end-to-end tests: a
// wide ribbon tab with nine items set and a batch result, at the default size and at the minimum
// size. Run by scripts/screenshot under a virtual display; writes the files named on the command
// line (the default size's first).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const { startProgram, clickTab, resizeWindow, settle, dropFiles, sleep, SAMPLE } = require('./program.js');

async function main([wide, small]) {
  const { session, user, stop } = await startProgram();
  try {
    await clickTab(session, 'font');
    for (const id of ['font.bold', 'font.italic', 'font.underline', 'font.highlight', 'font.black', 'font.hidden']) {
      await session.click(`#rb-body [data-toggle="${id}"]`);
    }
    await session.click('#rb-body input[data-check="font.eastasia"]');
    await clickTab(session, 'structure');
    for (const id of ['structure.blank_pages', 'punctuation.multiple_spaces']) {
      await session.click(`#rb-body [data-toggle="${id}"]`);
    }
    const input = path.join(user.home, 'input');
    const files = ['甲公司技术标.docx', '乙公司技术标.docx'].map((name) => {
      fs.copyFileSync(SAMPLE, path.join(input, name));
      return path.join(input, name);
    });
    // A document that is not a .docx inside, to show a failed row.
    fs.writeFileSync(path.join(input, '丙公司技术标.docx'), '这不是 zip 文件');
    files.push(path.join(input, '丙公司技术标.docx'));
    await dropFiles(session, files);
    await session.click('#run');
    await session.waitFor('the batch result', "return !document.getElementById('results').hidden && !document.getElementById('run').classList.contains('is-cancel');", 120000);

    for (const [out, [width, height]] of [[wide, [1240, 820]], [small, [880, 600]]]) {
      await resizeWindow(session, width, height);
      // The panes stand one above the other at the minimum size: the result is scrolled to.
      await session.execute(`var panes = document.querySelector('.panes');
        var pane = document.querySelector('.pane-results');
        panes.scrollTop += pane.getBoundingClientRect().top - panes.getBoundingClientRect().top;`);
      await settle(session);
      // The driver's picture is of what was last painted; give the resized window a moment.
      await sleep(1000);
      const png = await session.request('GET', '/screenshot');
      fs.writeFileSync(out, Buffer.from(png, 'base64'));
      console.log(out);
    }
  } finally {
    await stop();
  }
}

main(process.argv.slice(2)).catch((error) => {
  console.error(error);
  process.exit(1);
});
