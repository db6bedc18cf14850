// Typing a name's first letters on a Finder view's item area selects the first item whose name starts
// with them. Letters typed within a second of each other make one prefix; a pause starts a new one.
// Names compare in the user's locale, case and accents aside ("é" matches "E").

export const TYPE_PAUSE_MS = 1000;

let collator = null;

// Case and accents are taken off first: a locale whose order tells capitals apart (the POSIX one of a
// system without a language set) would otherwise keep "b" from finding "Beta".
const fold = (text) =>
  text
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLocaleLowerCase();

// Whether `name` starts with `prefix` under the locale's base comparison.
export function startsWith(name, prefix) {
  if (!prefix) return false;
  collator ??= new Intl.Collator(undefined, { sensitivity: 'base', usage: 'search' });
  const wanted = fold(prefix);
  return collator.compare(fold(String(name ?? '')).slice(0, wanted.length), wanted) === 0;
}

// The index of the first of `nodes` whose name starts with `prefix`, or -1.
export function findPrefix(nodes, prefix) {
  return nodes.findIndex((node) => startsWith(node.name, prefix));
}

// A key that types a letter: one printable character other than the space (which keeps its own
// meaning on the item area), without Control, Meta or Alt.
export function isTypedLetter(event) {
  return event.key.length === 1 && event.key !== ' ' && !event.ctrlKey && !event.metaKey && !event.altKey;
}

// The typed prefix of one item area; times are in milliseconds (an event's timeStamp).
export function createTypeSelect() {
  let prefix = '';
  let last = -Infinity;
  return {
    // Adds `letter`, typed at `at`, and gives the prefix it makes.
    type(letter, at) {
      prefix = at - last <= TYPE_PAUSE_MS ? prefix + letter : letter;
      last = at;
      return prefix;
    },
  };
}
