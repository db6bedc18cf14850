// The boot sequence and the screen switch between the sign-in screen and the desktop.
import { finishAuthCallback } from './auth.js';
import { startActivityTracking } from './activity.js';
import { MESSAGE_KEY, getSession, isVerified, onSessionChange } from './session.js';
import { renderSignIn } from './signin.js';
import { showDesktop } from './desktop.js';
import { closeAllWindows } from './windows.js';
import { closeContextMenu } from './menus.js';
import { closePrompts } from './prompt.js';
import { watchFocusLoss } from './focus.js';

// The screen built last: null, 'desk' or 'login'.
let lastScreen = null;
// A failed sign-in callback's message, shown on the first sign-in screen only.
let bootMessage = '';

export function currentScreen() {
  return lastScreen;
}

export function switchScreen() {
  const session = getSession();
  if (session && isVerified(session.user)) {
    // A session refreshed or rewritten by another page must not rebuild a desktop already shown.
    if (lastScreen !== 'desk') {
      lastScreen = 'desk';
      showDesktop();
    }
    return;
  }
  const message = sessionStorage.getItem(MESSAGE_KEY) ?? bootMessage;
  sessionStorage.removeItem(MESSAGE_KEY);
  bootMessage = '';
  closeAllWindows();
  // Through the menu module, so that the open menu's listeners go with it.
  closeContextMenu();
  // A question asked of the signed-out user could only fail once answered.
  closePrompts();
  lastScreen = 'login';
  renderSignIn(message);
}

export async function boot() {
  try {
    await finishAuthCallback();
  } catch (error) {
    bootMessage = String(error?.message ?? error);
  }
  startActivityTracking();
  // For the life of the page: a focused control that leaves the page hands the focus to a neighbour.
  watchFocusLoss();
  onSessionChange(switchScreen);
  switchScreen();
}

export function resetBootForTests() {
  lastScreen = null;
  bootMessage = '';
}
