// The real host's desktop page is a remote document (the start URL on the suite site): every native
// command it might send is refused, the harmless ones included.
import { expect, test } from 'vitest';
import { startUrl } from '../support/paths.js';
import { useHostSuite } from '../support/suite.js';

const env = useHostSuite({ devsuite: true, session: true });

test.each([
  'window.title',
  'app.version',
  'deep-link.current',
  'dialog.message',
  'updater.check',
  'process.exit',
])('the start URL page is refused %s', async (command) => {
  expect(await env.session.currentUrl()).toBe(startUrl);
  const answer = await env.session.executeAsync(
    `const [command, done] = arguments;
       __vlCommand(JSON.stringify({ command, args: {} }), (text) => done(JSON.parse(text)));`,
    [command],
  );
  expect(answer.ok).toBe(false);
  expect(answer).not.toHaveProperty('value');
});
