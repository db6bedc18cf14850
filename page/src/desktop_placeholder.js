// The signed-in screen until the full desktop exists: the user's address and a way out.
import { html, setMarkup } from './html.js';
import { getSession, signOut } from './session.js';

export function showDesktop() {
  document.title = 'Velmora Desktop';
  const email = getSession()?.user?.email ?? '';
  const root = document.getElementById('root');
  setMarkup(
    root,
    html`<main class="desk" id="desk">
      <h1 class="sr">Velmora Desktop</h1>
      <p class="desk-user">Signed in as <span class="desk-email">${email}</span></p>
      <button type="button" class="btn desk-out">Sign out</button>
    </main>`,
  );
  root.querySelector('.desk-out').addEventListener('click', () => signOut());
}
