import { afterEach, describe, expect, it } from 'vitest';
import { promptSelection, promptText } from '../../src/prompt.js';

describe('selection of the default text', () => {
  it.each([
    ['notes.final.txt', 0, 11, 'notes.final'],
    ['.bashrc', 0, 7, '.bashrc'],
    ['untitled folder', 0, 15, 'untitled folder'],
    ['archive.tar.gz', 0, 11, 'archive.tar'],
    ['trailing.', 0, 8, 'trailing'],
    ['', 0, 0, ''],
  ])('%s selects %d to %d', (text, start, end, selected) => {
    expect(promptSelection(text)).toEqual({ start, end });
    expect(text.slice(start, end)).toBe(selected);
  });
});

describe('prompt dialog', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('builds the dialog with escaped label, default text and confirm label', async () => {
    const label = `Rename “<img src=x onerror=alert(1)>” & 'x'`;
    const answer = promptText(label, `a"b<c>.txt`, '<b>Go</b>');
    const dialog = document.querySelector('body > dialog.dlg');
    expect(dialog.getAttribute('aria-labelledby')).toBe('dlg-t');
    expect(dialog.querySelector('img, b')).toBeNull();
    expect(dialog.querySelector('form').getAttribute('method')).toBe('dialog');
    expect(dialog.querySelector('h2#dlg-t').textContent).toBe(label);
    const srLabel = dialog.querySelector('label.sr');
    expect(srLabel.getAttribute('for')).toBe('dlg-i');
    expect(srLabel.textContent).toBe(label);
    const input = dialog.querySelector('input#dlg-i');
    expect(input.getAttribute('autocomplete')).toBe('off');
    expect(input.value).toBe(`a"b<c>.txt`);
    const [cancel, ok] = dialog.querySelectorAll('.dlg-b > button');
    expect([cancel.type, cancel.className, cancel.textContent]).toEqual(['button', 'btn dlg-c', 'Cancel']);
    expect([ok.type, ok.className, ok.value, ok.textContent]).toEqual([
      'submit',
      'btn pri',
      'ok',
      '<b>Go</b>',
    ]);
    cancel.click();
    expect(await answer).toBeNull();
    expect(document.querySelector('dialog')).toBeNull();
  });

  it('uses "OK" as the default confirm label and an empty default text', async () => {
    const answer = promptText('Name');
    expect(document.querySelector('.dlg-b .pri').textContent).toBe('OK');
    expect(document.getElementById('dlg-i').value).toBe('');
    document.querySelector('.dlg-c').click();
    expect(await answer).toBeNull();
  });
});
