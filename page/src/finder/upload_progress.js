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

// The shortest time between two headings of one file. Every new heading costs the page a frame, which
// in the host drawn in software (Xvfb) takes some 80 ms of the thread that also carries the workers'
// reads; a person does not follow more than two a second anyway.
export const HEADING_EVERY_MS = 500;

// A heading maker for one file of `size` bytes: heading(name, fraction) at each confirmed share gives
// the text to show, or null when the last one shown is younger than HEADING_EVERY_MS (the file's end
// is always shown). The pace is taken from the first share heard, so that chunks the service already
// held (a retried upload) do not make it look faster than it is.
export function progressMeter(size, now = () => performance.now()) {
  let first = null;
  let shown = -Infinity;
  return (name, fraction) => {
    const bytes = fraction * size;
    const at = now();
    if (!first) first = { at, bytes };
    if (fraction < 1 && at - shown < HEADING_EVERY_MS) return null;
    shown = at;
    const rate = (bytes - first.bytes) / Math.max(1, at - first.at);
    const left =
      size > ESTIMATE_ABOVE_BYTES && fraction < 1 && rate > 0 ? timeLeft((size - bytes) / rate / 1000) : '';
    return progressHeading(name, fraction, left);
  };
}
