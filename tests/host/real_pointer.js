// The real pointer on the host's X display, driven by xdotool in the page's own coordinates: WebDriver's
// pointer actions start a drag in WebKitGTK but never move it, while real input gives a full HTML drag
// and drop. `js(body, ...args)` runs a script in the page and answers its value; `env` is the host's.
import { xdotool } from '../support/host.js';

export async function realPointer(js, env) {
  // Where the page's client area lies on the screen: move the pointer over it and let the page say.
  await js(`window.vlPointer = null;
    window.addEventListener('mousemove', (e) => { window.vlPointer = [e.screenX - e.clientX, e.screenY - e.clientY]; }, { capture: true, once: true });`);
  let origin = null;
  for (let step = 0; !origin; step += 1) {
    if (step > 100) throw new Error('the pointer never reached the page');
    await xdotool(env, 'mousemove', String(5 + (step % 2)), String(850 + (step % 2)));
    origin = await js('return window.vlPointer;');
  }
  const [ox, oy] = origin;
  return {
    moveTo: (x, y) => xdotool(env, 'mousemove', String(Math.round(x + ox)), String(Math.round(y + oy))),
    down: () => xdotool(env, 'mousedown', '1'),
    up: () => xdotool(env, 'mouseup', '1'),
    // The centre of the element `selector` finds, in the page's coordinates.
    centre: (selector) =>
      js(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
        selector,
      ),
  };
}

// Records in the page, as "type:title of the item", the drag events from now on, for tests to wait on.
export function recordDragInPage() {
  window.vlDrag = [];
  for (const type of ['dragstart', 'dragenter', 'dragover', 'drop', 'dragend']) {
    window.addEventListener(
      type,
      (e) => window.vlDrag.push(`${type}:${e.target.closest?.('.f-it')?.title ?? ''}`),
      true,
    );
  }
}

// Presses the button over (x, y) and moves the pointer on until the page has seen the drag of `name`
// start: GTK starts a drag once the pointer has moved past its threshold with the button held.
export async function startDrag(pointer, js, [x, y], name) {
  const seen = (entry) => js(`return window.vlDrag.includes(arguments[0]);`, entry);
  await pointer.moveTo(x, y);
  await pointer.down();
  for (let step = 1; !(await seen(`dragstart:${name}`)); step += 1) {
    if (step > 40) throw new Error(`no drag started: ${await js('return window.vlDrag.join(" ");')}`);
    await pointer.moveTo(x + step * 2, y + step);
  }
}

// Moves the pointer around (x, y) until the page has seen a dragover on the item `name`: WebKit fires
// only dragenter on the first move onto a target, and dragover with the next ones.
export async function hoverDrag(pointer, js, [x, y], name) {
  const seen = () => js(`return window.vlDrag.includes(arguments[0]);`, `dragover:${name}`);
  for (let nudge = 0; !(await seen()); nudge += 1) {
    if (nudge > 40) throw new Error(`no drag over ${name}: ${await js('return window.vlDrag.join(" ");')}`);
    await pointer.moveTo(x + (nudge % 5), y + (nudge % 3));
  }
}
