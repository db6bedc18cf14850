// The upload heading's text: the running file and the share of its bytes the service has confirmed,
// and for a large file the time it should still take, worked out from the pace so far.

// Files above this size show how long they should still take.
export const ESTIMATE_ABOVE_BYTES = 104857600;

export function progressHeading(name, fraction, left = '') {
  return `Uploading ${name} ${Math.round(fraction * 100)}%${left ? ` · ${left}` : ''}`;
}

// "40 s left" under a minute, "3 min left" from there on.
export function timeLeft(seconds) {
  if (seconds < 59.5) return `${Math.max(1, Math.ceil(seconds))} s left`;
  return `${Math.round(seconds / 60)} min left`;
}

// The shortest time between two headings. Every new heading costs the page a frame, which in the host
// drawn in software (Xvfb) takes some 80 ms of the thread that also carries the workers' reads (a 256
// MiB upload measured 0.1 s faster at one heading a second than at two); a person reading the heading
// gains nothing from more.
export const HEADING_EVERY_MS = 1000;

// Shows headings through `setHeading` at most once every HEADING_EVERY_MS: a heading that comes sooner
// waits for the rest of the interval, and only the newest waiting one is shown. show(text, now = true)
// shows one at once (the first and the last of a file); stop() drops a waiting one.
export function headingPacer(setHeading, { now = () => performance.now(), every = HEADING_EVERY_MS } = {}) {
  let shownAt = -Infinity;
  let timer = null;
  let waiting = null;
  const put = (text) => {
    setHeading(text);
    shownAt = now();
  };
  const stop = () => {
    clearTimeout(timer);
    timer = null;
    waiting = null;
  };
  return {
    show(text, atOnce = false) {
      const wait = every - (now() - shownAt);
      if (atOnce || wait <= 0) {
        stop();
        put(text);
        return;
      }
      waiting = text;
      timer ??= setTimeout(() => {
        const text = waiting;
        stop();
        put(text);
      }, wait);
    },
    stop,
  };
}

// A heading maker for one file of `size` bytes: heading(name, fraction) at each confirmed share. The
// pace is taken from the start, or for a retried upload from the first share heard, so that the chunks
// the service already held do not make it look faster than it is.
export function progressMeter(size, { resumed = false, now = () => performance.now() } = {}) {
  let first = resumed ? null : { at: now(), bytes: 0 };
  return (name, fraction) => {
    const bytes = fraction * size;
    const at = now();
    if (!first) first = { at, bytes };
    const rate = (bytes - first.bytes) / Math.max(1, at - first.at);
    const left =
      size > ESTIMATE_ABOVE_BYTES && fraction < 1 && rate > 0 ? timeLeft((size - bytes) / rate / 1000) : '';
    return progressHeading(name, fraction, left);
  };
}
