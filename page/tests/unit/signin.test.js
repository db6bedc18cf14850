import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MSG_CHECK_INBOX,
  MSG_EMPTY_FIELDS,
  MSG_NO_MATCH,
  renderSignIn,
  signInErrorText,
} from '../../src/signin.js';
import { SESSION_KEY, getSession, onSessionChange, resetSessionForTests } from '../../src/session.js';
import { resetActivityForTests } from '../../src/activity.js';
import { resetAuthForTests } from '../../src/auth.js';

const verifiedUser = { email: 'ana@velmora.test', email_confirmed_at: '2026-01-01T00:00:00Z' };

function json(body, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

const $ = (selector) => document.querySelector(selector);

function type(selector, value) {
  $(selector).value = value;
}

function submitForm() {
  $('.lform').dispatchEvent(new Event('submit', { cancelable: true, bubbles: true }));
}

// Waits until the submit button is enabled again (the sign-in attempt has settled).
async function settled() {
  await vi.waitFor(() => expect($('.lform button').disabled).toBe(false));
}

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div><div id="live" class="sr" aria-live="polite"></div>';
  localStorage.clear();
  sessionStorage.clear();
  resetSessionForTests();
  resetActivityForTests();
  resetAuthForTests();
  window.happyDOM.setURL('http://127.0.0.1:8787/desktop/');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('renderSignIn', () => {
  it('builds the screen with its texts, roles and attributes and focuses the email', () => {
    renderSignIn('');
    expect(document.title).toBe('Sign in · Velmora Desktop');
    const main = $('#root > main');
    expect(main.className).toBe('login');
    expect(main.id).toBe('desk');
    const card = main.querySelector(':scope > .login-card');
    const logo = card.querySelector('img');
    expect([
      logo.getAttribute('src'),
      logo.getAttribute('alt'),
      logo.getAttribute('width'),
      logo.getAttribute('height'),
    ]).toEqual(['/favicon.svg', '', '56', '56']);
    expect(card.querySelector('h1').textContent).toBe('Velmora Desktop');
    expect(card.querySelector('p.sub').textContent).toBe('Sign in with your Velmora account.');
    const form = card.querySelector('form.lform');
    expect(form.hasAttribute('novalidate')).toBe(true);
    const labels = [...form.querySelectorAll('label')].map((l) => [l.textContent, l.htmlFor]);
    expect(labels).toEqual([
      ['Email', 'le'],
      ['Password', 'lp'],
    ]);
    const email = form.querySelector('#le');
    expect([email.type, email.getAttribute('autocomplete'), email.required]).toEqual([
      'email',
      'email',
      true,
    ]);
    const password = form.querySelector('#lp');
    expect([password.type, password.getAttribute('autocomplete'), password.required]).toEqual([
      'password',
      'current-password',
      true,
    ]);
    const errorLine = form.querySelector('p.lerr');
    expect(errorLine.getAttribute('role')).toBe('alert');
    expect(errorLine.textContent).toBe('');
    const submit = form.querySelector('button');
    expect([submit.className, submit.type, submit.textContent]).toEqual(['btn pri', 'submit', 'Sign in']);
    expect(card.querySelector('div.or').textContent).toBe('or');
    const google = card.querySelector('button.gbtn');
    expect([google.className, google.textContent]).toEqual(['btn gbtn', 'Continue with Google']);
    const fine = card.querySelector('p.fine');
    expect(fine.textContent.replace(/\s+/g, ' ').trim()).toBe(
      "Only verified accounts can sign in. You'll be signed out after 15 minutes without activity. Create an account",
    );
    expect(fine.querySelector('br')).not.toBeNull();
    expect(fine.querySelector('a').getAttribute('href')).toBe('/signup/');
    expect(fine.querySelector('a').textContent).toBe('Create an account');
    // Order of the card's parts.
    expect([...card.children].map((el) => el.tagName + (el.className ? `.${el.className}` : ''))).toEqual([
      'IMG',
      'H1',
      'P.sub',
      'FORM.lform',
      'DIV.or',
      'BUTTON.btn gbtn',
      'P.fine',
    ]);
    expect(document.activeElement).toBe(email);
  });

  it('shows a hostile message as text', () => {
    const message = '<img src=x onerror="window.__pwned=1"> & "quotes" \'too\'';
    renderSignIn(message);
    expect($('.lerr').textContent).toBe(message);
    expect($('.lerr').children.length).toBe(0);
    expect(window.__pwned).toBeUndefined();
  });
});

describe('signInErrorText', () => {
  it.each([
    // The service's words stay, and the way out follows them.
    ['Email not confirmed', `Email not confirmed. ${MSG_CHECK_INBOX}`],
    ['Please CONFIRM first', 'Please CONFIRM first'],
    ['Account not Verified', 'Account not Verified'],
    ['Invalid login credentials', MSG_NO_MATCH],
    ['Failed to fetch', MSG_NO_MATCH],
    ['Something went wrong.', MSG_NO_MATCH],
    ['', MSG_NO_MATCH],
  ])('%j shows %j', (message, shown) => {
    expect(signInErrorText(new Error(message))).toBe(shown);
  });
});

describe('submitting', () => {
  it.each([
    ['both empty', '', ''],
    ['email of spaces', '   ', 'secret'],
    ['password empty', 'ana@velmora.test', ''],
  ])('%s shows the empty-field text without a call', async (_name, email, password) => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    renderSignIn('');
    type('#le', email);
    type('#lp', password);
    submitForm();
    await settled();
    expect($('.lerr').textContent).toBe(MSG_EMPTY_FIELDS);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('trims the email, sends a password of spaces as typed, and disables the button meanwhile', async () => {
    let release;
    const bodies = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url, init) => {
        bodies.push(JSON.parse(init.body));
        await new Promise((resolve) => (release = resolve));
        return json({ access_token: 'A', refresh_token: 'R', expires_in: 3600, user: verifiedUser });
      }),
    );
    const listener = vi.fn();
    onSessionChange(listener);
    renderSignIn('old message');
    type('#le', '  ana@velmora.test \t');
    type('#lp', '   ');
    submitForm();
    expect($('.lform button').disabled).toBe(true);
    expect($('.lerr').textContent).toBe('');
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    release();
    await vi.waitFor(() => expect(listener).toHaveBeenCalledTimes(1));
    expect(bodies).toEqual([{ email: 'ana@velmora.test', password: '   ' }]);
    expect(getSession().access_token).toBe('A');
  });

  it.each([
    [
      'wrong credentials',
      () => json({ error: 'invalid_grant', error_description: 'Invalid login credentials' }, 400),
      MSG_NO_MATCH,
    ],
    [
      'unconfirmed email',
      () => json({ code: 400, error_code: 'email_not_confirmed', msg: 'Email not confirmed' }, 400),
      `Email not confirmed. ${MSG_CHECK_INBOX}`,
    ],
    ['server fault without JSON', () => new Response('oops', { status: 500 }), MSG_NO_MATCH],
    ['unreachable service', () => Promise.reject(new TypeError('Failed to fetch')), MSG_NO_MATCH],
  ])('%s shows its text and enables the button', async (_name, answer, shown) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    renderSignIn('');
    type('#le', 'ana@velmora.test');
    type('#lp', 'nope');
    submitForm();
    await settled();
    expect($('.lerr').textContent).toBe(shown);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it('an unverified account that gets tokens is told to confirm and its tokens are revoked', async () => {
    const calls = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url) => {
        calls.push(new URL(url).pathname);
        if (String(url).includes('/logout')) return new Response(null, { status: 204 });
        return json({ access_token: 'P', refresh_token: 'R', expires_in: 3600, user: { email: 'p@x' } });
      }),
    );
    renderSignIn('');
    type('#le', 'p@x');
    type('#lp', 'pw');
    submitForm();
    await settled();
    expect($('.lerr').textContent).toBe(
      'Please confirm your email first. Check your inbox for the Velmora link.',
    );
    expect(calls).toEqual(['/auth/v1/token', '/auth/v1/logout']);
  });
});

describe('the Google button', () => {
  it('shows the failure of a missing digest function and stays enabled', async () => {
    vi.spyOn(crypto.subtle, 'digest').mockRejectedValue(new Error('digest is not available'));
    renderSignIn('');
    $('.gbtn').click();
    await vi.waitFor(() => expect($('.lerr').textContent).toBe('digest is not available'));
    expect($('.gbtn').disabled).toBe(false);
  });
});
