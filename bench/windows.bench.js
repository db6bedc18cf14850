// The cost of the window manager in Chromium: opening, focusing and closing desktop windows through
// openWindow (markup, registry, listeners, stacking) beside a baseline that only inserts and removes the
// same number of elements with equivalent markup, in the same page and run. Prints both and their ratio.
// A second pair measures one drag step (the clamp and the inline style write) against a bare style write.
import { launchChromium } from '../tests/support/chromium.js';
import { openHarness, startHarness } from '../tests/support/harness.js';

const WINDOWS = 40;
const ROUNDS = 25;
const STEPS = 20000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const harness = await startHarness();
  const browser = await launchChromium();
  try {
    const page = await openHarness(browser, harness);
    const result = await page.evaluate(
      ({ WINDOWS, ROUNDS, STEPS }) => {
        const layer = document.getElementById('wins');
        const template = document.createElement('template');
        template.innerHTML = `<section class="win" role="dialog"><header class="win-bar"><div class="win-btns">
          <button type="button" class="wb wb-close" aria-label="Close W"></button>
          <button type="button" class="wb wb-min" aria-label="Minimize W"></button>
          <button type="button" class="wb wb-max" aria-label="Maximize W"></button></div>
          <h2 class="win-title"><span>W</span></h2><span class="win-sp"></span></header>
          <div class="win-body"></div><div class="win-rs"></div></section>`;
        const baseline = [];
        const measured = [];
        for (let r = 0; r < ROUNDS; r += 1) {
          let start = performance.now();
          const plain = [];
          for (let i = 0; i < WINDOWS; i += 1) {
            const el = template.content.firstElementChild.cloneNode(true);
            el.querySelector('.win-body').append(document.createElement('div'));
            layer.append(el);
            el.style.zIndex = String(i);
            el.focus();
            plain.push(el);
          }
          document.body.offsetHeight;
          for (const el of plain) el.remove();
          baseline.push(performance.now() - start);

          start = performance.now();
          for (let i = 0; i < WINDOWS; i += 1) {
            window.vl.openWindow({ id: `w${i}`, title: `Window ${i}`, body: document.createElement('div') });
          }
          document.body.offsetHeight;
          for (const record of window.vl.listWindows()) record.close();
          measured.push(performance.now() - start);
        }

        // One drag step of the window manager against a bare inline style write.
        const record = window.vl.openWindow({
          id: 'drag',
          title: 'Drag',
          body: document.createElement('div'),
        });
        const bar = record.el.querySelector('.win-bar');
        const box = bar.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        bar.dispatchEvent(
          new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: x, clientY: y }),
        );
        let start = performance.now();
        for (let i = 0; i < STEPS; i += 1) {
          bar.dispatchEvent(
            new PointerEvent('pointermove', { clientX: x + (i % 50), clientY: y + (i % 30) }),
          );
        }
        const dragMs = performance.now() - start;
        bar.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
        start = performance.now();
        for (let i = 0; i < STEPS; i += 1) {
          record.el.style.left = `${200 + (i % 50)}px`;
          record.el.style.top = `${70 + (i % 30)}px`;
        }
        const styleMs = performance.now() - start;
        record.close();
        return { baseline, measured, dragMs, styleMs };
      },
      { WINDOWS, ROUNDS, STEPS },
    );
    const base = median(result.baseline);
    const ours = median(result.measured);
    console.log(
      `open+focus+close of ${WINDOWS} windows: ${ours.toFixed(2)} ms; plain markup insert+remove: ` +
        `${base.toFixed(2)} ms; ratio ${(ours / base).toFixed(2)}`,
    );
    console.log(
      `${STEPS} drag steps: ${result.dragMs.toFixed(2)} ms; bare style writes: ${result.styleMs.toFixed(2)} ms; ` +
        `ratio ${(result.dragMs / result.styleMs).toFixed(2)}`,
    );
  } finally {
    await browser.close();
    await harness.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
