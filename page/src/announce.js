// Speaks a text through the page's one polite live region.
const SPEAK_DELAY_MS = 30;

// The region is emptied first and filled a moment later, so that the same text said twice is spoken
// again.
export function announce(text) {
  const live = document.getElementById('live');
  if (!live) return;
  live.textContent = '';
  setTimeout(() => {
    live.textContent = String(text ?? '');
  }, SPEAK_DELAY_MS);
}
