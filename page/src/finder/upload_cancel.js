// The Cancel button beside the Finder's heading while a batch of uploads runs in the view.

// Shows the button after `heading` with `run` as its action, or takes it away when `run` is null. A
// person who pressed it from the keyboard is left on `home` (the item area) rather than on nothing.
export function setCancelButton(heading, home, run) {
  const existing = heading.parentElement?.querySelector(':scope > .f-cancel');
  if (!run) {
    if (existing?.contains(document.activeElement)) home.focus();
    existing?.remove();
    return;
  }
  const button = existing ?? document.createElement('button');
  button.type = 'button';
  button.className = 'btn f-cancel';
  button.textContent = 'Cancel';
  button.onclick = run;
  if (!existing) heading.after(button);
}
