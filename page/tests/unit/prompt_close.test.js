import { afterEach, describe, expect, it } from 'vitest';
import { closePrompts, promptText } from '../../src/prompt.js';

describe('closing prompts', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('resolves an open prompt to null and removes it, even with text typed', async () => {
    const answer = promptText('Rename “a”', 'a', 'Rename');
    document.querySelector('#dlg-i').value = 'b';
    closePrompts();
    expect(await answer).toBeNull();
    expect(document.querySelector('dialog')).toBeNull();
  });

  it('does nothing without a prompt, and forgets prompts already answered', async () => {
    expect(() => closePrompts()).not.toThrow();
    const answer = promptText('New folder', 'untitled folder', 'Create');
    document.querySelector('form').requestSubmit();
    expect(await answer).toBe('untitled folder');
    expect(() => closePrompts()).not.toThrow();
  });
});
