import '../styles/desktop.css';
import { loadSession } from './session.js';
import { boot } from './boot.js';

// The stored session is read once, before the boot sequence decides which screen to show.
loadSession();
boot();
