// The whole Google sign-in through the real host: the page's "Continue with Google" goes to the system
// browser (here the test plays the browser against devsuite's authorize and consent pages), the auth
// service sends the browser to the host's scheme, the operating system's second launch hands that link
// to the running host, and the page finishes the sign-in from the query.
import { expect, test } from 'vitest';
import { profile, startUrl } from '../support/paths.js';
import { eventually, hostBinary, launch } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import { clickAsUser, installRecordingOpener } from './navigation_recorder.js';

let recorder;
const env = useHostSuite({
  devsuite: true,
  prepare: ({ host }) => {
    recorder = installRecordingOpener(host.dirs);
  },
  session: true,
});

// What the system browser does with the authorize page: shows the consent page, the user allows, and
// the auth service redirects to the host's scheme. Returns that redirect's target.
async function consentInTheBrowser(authorizeUrl) {
  const page = await fetch(authorizeUrl, { redirect: 'manual' });
  expect(page.status).toBe(200);
  const html = await page.text();
  const state = html.match(/name="state" value="([^"]+)"/)?.[1];
  expect(state).toBeTruthy();
  const cookie = page.headers.get('set-cookie').split(';')[0];
  const consent = await fetch(new URL('/auth/v1/authorize/consent', authorizeUrl), {
    method: 'POST',
    redirect: 'manual',
    headers: { 'content-type': 'application/x-www-form-urlencoded', cookie },
    body: new URLSearchParams({ state, decision: 'allow' }),
  });
  expect(consent.status).toBe(303);
  return consent.headers.get('location');
}

test('a Google sign-in leaves through the system browser and comes back through the host scheme', async () => {
  await eventually(async () => env.session.execute('return !!document.querySelector(".gbtn");'), {
    what: 'the sign-in screen',
  });
  await clickAsUser(env.driver, env.session, '.gbtn');

  // The authorize page went to the system opener, not into the view.
  const authorizeUrl = await eventually(
    () => recorder.opened().find((url) => url.startsWith(`${profile.VL_AUTH_URL}/auth/v1/authorize?`)),
    { what: 'the authorize page handed to the browser' },
  );
  expect(new URL(authorizeUrl).searchParams.get('redirect_to')).toBe('velmoradesktop://auth-callback');
  expect(await env.session.currentUrl()).toBe(startUrl);

  const callback = await consentInTheBrowser(authorizeUrl);
  expect(callback).toMatch(/^velmoradesktop:\/\/auth-callback\?code=/);

  // The desktop hands the link to the program, which is running: a second launch.
  const second = launch(hostBinary, [callback], env.host.env);
  expect(await second.exited).toEqual({ code: 0, signal: null });

  // The page exchanged the code with its stored verifier and keeps the session.
  const stored = await eventually(
    async () => env.session.execute('return localStorage.getItem("vl-dash-session");'),
    { what: 'a stored session' },
  );
  const sessionRecord = JSON.parse(stored);
  expect(sessionRecord.access_token).toBeTruthy();
  expect(sessionRecord.user.email).toBe(profile.VL_DEMO_EMAIL);
  // The code does not stay in the address.
  expect(await env.session.currentUrl()).toBe(startUrl);
});
