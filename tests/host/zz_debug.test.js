import { test } from 'vitest';
import { pressKey, signInHost, waitInPage } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';
const env = useHostSuite({ devsuite: true, session: true });
test('debug keys', async () => {
  const { session } = env;
  await signInHost(session);
  await waitInPage(session, "return !!document.querySelector('.icons li');");
  await session.execute(`window.__log = [];
    for (const t of ['keydown','keyup','contextmenu']) document.addEventListener(t, (e) => window.__log.push([t, e.key, e.code, e.shiftKey, e.defaultPrevented, e.target.className]), true);
    document.querySelector('.mb-logo').focus();`);
  for (const k of ['Shift+F10', 'F10', 'Shift+Tab', 'Tab']) {
    await pressKey(session, k);
    console.log(k, JSON.stringify(await session.execute('const l = window.__log; window.__log = []; return [l, document.activeElement.className];')));
  }
  await session.execute(`const b = document.createElement('div'); b.tabIndex = 0; b.textContent='x'; b.id='probe'; document.getElementById('desk').append(b); b.focus();`);
  await pressKey(session, 'Shift+F10');
  console.log('probe', JSON.stringify(await session.execute('const l = window.__log; window.__log = []; return [l, document.activeElement.className, !!document.querySelector(".ctx")];')));
});
