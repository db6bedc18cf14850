// The command bridge's guard in the real WebKitGTK web view: only documents of the host's own origin
// in the window the grant names may call commands, and never the withheld ones.
import { afterAll, describe, expect, test } from 'vitest';
import http from 'node:http';
import { projectVersion } from '../support/paths.js';
import { harnessBinary } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

// Calls a command from the current document and resolves with the parsed answer.
const askScript = `
  const [command, done] = arguments;
  __vlCommand(JSON.stringify({ command, args: {} }), (text) => done(JSON.parse(text)));
`;

let remote;
let remoteUrl;

// A remote document (any web origin that is not the host's own), with a frame of the local origin.
async function startRemote() {
  remote = http.createServer((request, response) => {
    response.setHeader('content-type', 'text/html');
    response.end(
      '<!doctype html><title>remote</title>' +
        "<script>addEventListener('message', (e) => { window.__frameAnswers = e.data.bridge; });</script>" +
        '<iframe src="vlhost://app/index.html"></iframe>',
    );
  });
  await new Promise((resolve) => remote.listen(0, '127.0.0.1', resolve));
  remoteUrl = `http://127.0.0.1:${remote.address().port}/`;
}

const env = useHostSuite({ prepare: startRemote, session: { binary: harnessBinary } });

afterAll(async () => {
  await new Promise((resolve) => remote?.close(resolve));
});

describe('a document of the host origin in window "main"', () => {
  test('may ask for the window title and the version', async () => {
    await env.session.navigateTo('vlhost://app/index.html');
    const answers = await env.session.executeAsync(
      'window.__bridgeDone.then(() => arguments[0](window.__bridge));',
    );
    expect(answers['window.title']).toEqual({ ok: true, value: 'Velmora Desktop' });
    expect(answers['app.version']).toEqual({ ok: true, value: projectVersion });
  });

  // Each command reaches its own handler: a row of the bridge's handler table that names the wrong
  // one shows here.
  test('gets each granted command answered by its own handler', async () => {
    await env.session.navigateTo('vlhost://app/index.html');
    const ask = (command) => env.session.executeAsync(askScript, [command]);
    expect(await ask('app.name')).toEqual({ ok: true, value: 'Velmora Desktop' });
    expect(await ask('window.label')).toEqual({ ok: true, value: 'main' });
    // The harness starts without a link of the host's scheme.
    expect(await ask('deep-link.current')).toEqual({ ok: true, value: null });
    // The opener needs an address; without one it refuses before opening anything.
    expect(await ask('opener.open-url')).toEqual({ ok: false, error: 'a url is required' });
  });

  test.each(['dialog.message', 'updater.check', 'process.exit', 'no.such.command'])(
    'is refused %s',
    async (command) => {
      await env.session.navigateTo('vlhost://app/index.html');
      const answer = await env.session.executeAsync(askScript, [command]);
      expect(answer.ok).toBe(false);
      expect(answer.error).toMatch(/\w/);
    },
  );
});

describe('a remote document', () => {
  test('is refused every command, even the window title', async () => {
    await env.session.navigateTo(remoteUrl);
    for (const command of ['window.title', 'app.version', 'dialog.message']) {
      const answer = await env.session.executeAsync(askScript, [command]);
      expect(answer.ok, command).toBe(false);
    }
    const title = await env.session.executeAsync(askScript, ['window.title']);
    expect(title.error).toMatch(/not the host's own/);
  });

  test('cannot lend its rights to a frame of the host origin inside it', async () => {
    await env.session.navigateTo(remoteUrl);
    // The local frame asks on its own and reports to the remote page; its top-level document is
    // remote, so even the window title is refused.
    const answers = await env.session.executeAsync(`
      const done = arguments[0];
      const wait = () => (window.__frameAnswers ? done(window.__frameAnswers) : setTimeout(wait, 20));
      wait();
    `);
    expect(answers['window.title']).toEqual({
      ok: false,
      error: expect.stringMatching(/not the host's own/),
    });
    expect(answers['app.version'].ok).toBe(false);
  });
});
