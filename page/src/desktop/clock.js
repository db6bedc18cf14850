// The menu bar's clock: the weekday, hour and minutes in the user's locale, with the exact moment in
// its datetime attribute for assistive technology.
export const CLOCK_INTERVAL_MS = 15000;

const clockFormat = { weekday: 'short', hour: 'numeric', minute: '2-digit' };

export function clockText(date, locale) {
  return date.toLocaleString(locale, clockFormat);
}

export function updateClock() {
  const clock = document.querySelector('.mb-clock');
  if (!clock) return;
  const now = new Date();
  clock.textContent = clockText(now);
  clock.setAttribute('datetime', now.toISOString());
}
