// Measures the web page in headless chromium and prints the figures:
//   node bench/web/measure.mjs [RUNS]     (after ./run-web.sh --build-only)
// - page load to the first frame on the canvas (performance.now() at the
//   first putImageData, from the start of navigation), per fresh load;
// - the time to make and show one frame (the VGA rows rendered, turned to
//   RGBA and put on the canvas), over the first 12 s of the live show,
//   its fades and the prompt's steps;
// - the whole scripted show (?keys=3000:space,7000:enter) in machine time;
// - the bytes of the wasm modules and the scripts, as they are and gzipped.
import {readFileSync} from 'node:fs';
import {gzipSync} from 'node:zlib';
import {join} from 'node:path';

import {launch, openPage, serve, site} from '../../tests/web/browser.mjs';

const runs = Number(process.argv[2] ?? 5);

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const summary = (values) =>
  `min ${Math.min(...values).toFixed(2)}  median ${quantile(values, 0.5).toFixed(2)}  ` +
  `max ${Math.max(...values).toFixed(2)}`;

const server = await serve();
const browser = await launch();
try {
  const firstFrame = [];
  const scripted = [];
  for (let i = 0; i < runs; ++i) {
    const page = await openPage(browser, server.url);
    await page.waitForFunction(() => window.hitakeyFirstFrameMs !== undefined);
    firstFrame.push(await page.evaluate(() => window.hitakeyFirstFrameMs));
    await page.close();
    const show = await openPage(browser, `${server.url}?keys=3000:space,7000:enter`);
    await show.waitForFunction(() => window.hitakeyExit !== undefined);
    scripted.push(await show.evaluate(() => window.hitakeyRunMs));
    await show.close();
  }
  const live = await openPage(browser, server.url);
  await new Promise((done) => setTimeout(done, 12000));
  const frames = await live.evaluate(() => window.hitakeyFrameMs);
  await live.close();

  const sizes = (names) => {
    const files = names.map((name) => readFileSync(join(site, name)));
    const raw = files.reduce((n, file) => n + file.length, 0);
    const gzipped = files.reduce((n, file) => n + gzipSync(file, {level: 9}).length, 0);
    return `${names.join(' + ')}: ${raw} B, ${gzipped} B gzipped`;
  };
  console.log(`page load to first frame (ms, ${runs} loads): ${summary(firstFrame)}`);
  console.log(`one frame (ms, ${frames.length} frames of the live show): median ` +
              `${quantile(frames, 0.5).toFixed(3)}  95th percentile ` +
              `${quantile(frames, 0.95).toFixed(3)}  max ${Math.max(...frames).toFixed(3)}`);
  console.log(`scripted show in machine time (ms, ${runs} runs): ${summary(scripted)}`);
  console.log(sizes(['hitakey.wasm', 'sound.wasm', 'hitakey.js']));
  console.log(sizes(['page.js', 'audio.js', 'chip.js', 'index.html']));
} finally {
  await browser.close();
  server.close();
}
