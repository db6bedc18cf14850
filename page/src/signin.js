// The sign-in screen: email and password, or Google through the auth service.
import '../styles/signin.css';
import { html, setMarkup } from './html.js';
import { signInWithPassword, startGoogleSignIn } from './auth.js';

export const MSG_EMPTY_FIELDS = 'Enter your email and password.';
export const MSG_NO_MATCH = "That email or password didn't match. Try again.";

export const MSG_CHECK_INBOX = 'Check your inbox for the confirmation email.';

// Only errors about confirmation or verification are worth showing as the service words them; every
// other failure (wrong credentials, no network, a server fault) gets one fixed text. The service's
// "Email not confirmed" does not say what to do about it, so the way out follows it.
export function signInErrorText(error) {
  const message = String(error?.message ?? '');
  if (/not confirmed/i.test(message)) return `${message}. ${MSG_CHECK_INBOX}`;
  return /confirm|verif/i.test(message) ? message : MSG_NO_MATCH;
}

function markup(message) {
  return html`<main class="login" id="desk">
    <div class="login-card">
      <img src="/favicon.svg" alt="" width="56" height="56" />
      <h1>Velmora Desktop</h1>
      <p class="sub">Sign in with your Velmora account.</p>
      <form class="lform" novalidate>
        <label for="le">Email</label>
        <input id="le" type="email" autocomplete="email" required />
        <label for="lp">Password</label>
        <input id="lp" type="password" autocomplete="current-password" required />
        <p class="lerr" role="alert">${message}</p>
        <button type="submit" class="btn pri">Sign in</button>
      </form>
      <div class="or">or</div>
      <button type="button" class="btn gbtn">Continue with Google</button>
      <p class="fine">
        Only verified accounts can sign in. You'll be signed out after 15 minutes without activity.<br />
        <a href="/signup/">Create an account</a>
      </p>
    </div>
  </main>`;
}

async function submit(form, event) {
  event.preventDefault();
  const button = form.querySelector('button[type="submit"]');
  const errorLine = form.querySelector('.lerr');
  button.disabled = true;
  errorLine.textContent = '';
  const email = form.querySelector('#le').value.trim();
  const password = form.querySelector('#lp').value;
  if (!email || !password) {
    errorLine.textContent = MSG_EMPTY_FIELDS;
    button.disabled = false;
    return;
  }
  try {
    await signInWithPassword(email, password);
  } catch (error) {
    errorLine.textContent = signInErrorText(error);
    button.disabled = false;
  }
}

async function google(errorLine) {
  try {
    await startGoogleSignIn();
  } catch (error) {
    errorLine.textContent = String(error?.message ?? error);
  }
}

export function renderSignIn(message = '') {
  document.title = 'Sign in · Velmora Desktop';
  const root = document.getElementById('root');
  setMarkup(root, markup(message ?? ''));
  const form = root.querySelector('.lform');
  const errorLine = form.querySelector('.lerr');
  form.addEventListener('submit', (event) => submit(form, event));
  root.querySelector('.gbtn').addEventListener('click', () => google(errorLine));
  root.querySelector('#le').focus();
}
