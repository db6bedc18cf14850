import { describe, expect, it } from 'vitest';
import {
  cascadePosition,
  cascadeSlot,
  clamp,
  dragPosition,
  keyMove,
  keyResize,
  keyStep,
  menuBarPoint,
  menuPosition,
  menuSize,
  resizeSize,
  submenuPoint,
  windowSize,
} from '../../src/geometry.js';

const wide = { width: 1440, height: 900 };

describe('new window size', () => {
  it.each([
    ['default on 1440 x 900', wide, undefined, undefined, { width: 900, height: 580 }],
    ['default on 800 x 600', { width: 800, height: 600 }, undefined, undefined, { width: 760, height: 460 }],
    ['preferred 980 x 600 on 1440 x 900', wide, 980, 600, { width: 980, height: 600 }],
    [
      'preferred larger than the viewport',
      { width: 1000, height: 700 },
      1200,
      900,
      { width: 960, height: 560 },
    ],
    // No lower bound here: the style sheet's minimum size takes over.
    ['tiny viewport', { width: 300, height: 300 }, undefined, undefined, { width: 260, height: 160 }],
  ])('%s', (_name, viewport, w, h, expected) => {
    expect(windowSize(viewport, w, h)).toEqual(expected);
  });
});

describe('cascade', () => {
  it('places the six slots of a 900 x 580 window on 1440 x 900', () => {
    const size = windowSize(wide);
    const positions = [0, 1, 2, 3, 4, 5].map((slot) => cascadePosition(wide, size, slot));
    expect(positions).toEqual([
      { left: 200, top: 70 },
      { left: 228, top: 98 },
      { left: 256, top: 126 },
      { left: 284, top: 154 },
      { left: 312, top: 182 },
      { left: 340, top: 210 },
    ]);
  });

  it('puts the seventh window created on the first slot again', () => {
    expect(cascadeSlot(6)).toBe(0);
    expect(cascadeSlot(7)).toBe(1);
    const size = windowSize(wide);
    expect(cascadePosition(wide, size, cascadeSlot(6))).toEqual(cascadePosition(wide, size, 0));
  });

  it('places a 980 x 600 window on slot 0 at (160, 70)', () => {
    expect(cascadePosition(wide, windowSize(wide, 980, 600), 0)).toEqual({ left: 160, top: 70 });
  });

  it('keeps a default window on 800 x 600 at the left bound', () => {
    const viewport = { width: 800, height: 600 };
    expect(cascadePosition(viewport, windowSize(viewport), 0)).toEqual({ left: 12, top: 70 });
  });

  it.each([
    // A 640 px tall viewer stops stepping down where its bottom would reach into the dock's band.
    [{ width: 1440, height: 900 }, 900, 640, [70, 98, 126, 154, 176, 176]],
    // The tallest window a viewport gives keeps the first slot and stays there.
    [{ width: 800, height: 600 }, 900, 580, [70, 70, 70, 70, 70, 70]],
    // A 600 px Finder on 1440 x 900 still takes every step.
    [{ width: 1440, height: 900 }, 980, 600, [70, 98, 126, 154, 182, 210]],
  ])('keeps the cascade of a window on %o, %i x %i, above the dock', (viewport, w, h, tops) => {
    const size = windowSize(viewport, w, h);
    const placed = [0, 1, 2, 3, 4, 5].map((slot) => cascadePosition(viewport, size, slot));
    expect(placed.map((p) => p.top)).toEqual(tops);
    for (const p of placed)
      expect(p.top + size.height).toBeLessThanOrEqual(Math.max(viewport.height - 84, 70 + size.height));
  });

  it('rounds a half pixel of centring upward', () => {
    // (1441 - 900) / 2 = 270.5 rounds to 271.
    expect(cascadePosition({ width: 1441, height: 900 }, { width: 900, height: 580 }, 0).left).toBe(201);
  });
});

describe('clamp', () => {
  it.each([
    [5, 0, 10, 5],
    [-5, 0, 10, 0],
    [15, 0, 10, 10],
    // Crossed bounds: the upper one wins.
    [5, 20, 10, 10],
  ])('clamp(%d, %d, %d) = %d', (v, low, high, expected) => {
    expect(clamp(v, low, high)).toBe(expected);
  });
});

describe('title-bar drag', () => {
  const start = { left: 200, top: 70, width: 900, height: 580 };
  it.each([
    ['moves freely inside the bounds', 50, 30, { left: 250, top: 100 }],
    ['keeps 80 px on screen at the left', -2000, 0, { left: -820, top: 70 }],
    ['keeps 80 px on screen at the right', 5000, 0, { left: 1360, top: 70 }],
    ['never lifts the title bar above 28', 0, -500, { left: 200, top: 28 }],
    ['keeps the top 60 px above the bottom', 0, 5000, { left: 200, top: 840 }],
  ])('%s', (_name, dx, dy, expected) => {
    expect(dragPosition(start, dx, dy, wide)).toEqual(expected);
  });

  it('lets the upper bound win on a viewport too small for the bounds', () => {
    // Viewport height 80: low 28, high 20.
    expect(dragPosition(start, 0, 0, { width: 1440, height: 80 }).top).toBe(20);
  });
});

describe('resize grip', () => {
  it.each([
    [100, 50, { width: 1000, height: 630 }],
    [-2000, -2000, { width: 320, height: 220 }],
    [5000, 5000, { width: 5900, height: 5580 }],
  ])('dx %d, dy %d', (dx, dy, expected) => {
    expect(resizeSize({ left: 0, top: 0, width: 900, height: 580 }, dx, dy)).toEqual(expected);
  });
});

describe('keyboard move and resize', () => {
  it.each([
    ['ArrowLeft', { dx: -20, dy: 0 }],
    ['ArrowRight', { dx: 20, dy: 0 }],
    ['ArrowUp', { dx: 0, dy: -20 }],
    ['ArrowDown', { dx: 0, dy: 20 }],
    ['Enter', { dx: 0, dy: 0 }],
  ])('%s steps by %o', (key, step) => {
    expect(keyStep(key)).toEqual(step);
  });

  it('never moves the top above 28', () => {
    expect(keyMove({ left: 100, top: 40, width: 500, height: 300 }, 0, -20)).toEqual({ left: 100, top: 28 });
    expect(keyMove({ left: 100, top: 28, width: 500, height: 300 }, 0, -20).top).toBe(28);
  });

  it('moves past the left edge without a bound', () => {
    expect(keyMove({ left: -500, top: 70, width: 500, height: 300 }, -20, 0).left).toBe(-520);
  });

  it('stops a narrowing resize at 320 and a shortening one at 220', () => {
    expect(keyResize({ left: 0, top: 0, width: 330, height: 230 }, -20, -20)).toEqual({
      width: 320,
      height: 220,
    });
    expect(keyResize({ left: 0, top: 0, width: 320, height: 220 }, -20, 0)).toEqual({
      width: 320,
      height: 220,
    });
  });
});

describe('menu placement', () => {
  const size = { width: 220, height: 160 };
  it.each([
    ['top left corner', 0, 0, { left: 4, top: 4 }],
    ['top right corner', 1440, 0, { left: 1216, top: 4 }],
    ['bottom left corner', 0, 900, { left: 4, top: 736 }],
    ['bottom right corner', 1440, 900, { left: 1216, top: 736 }],
    ['inside', 300, 200, { left: 300, top: 200 }],
  ])('%s', (_name, x, y, expected) => {
    expect(menuPosition(x, y, size, wide)).toEqual(expected);
  });

  it('keeps the left and top margins for a menu larger than the viewport', () => {
    expect(menuPosition(500, 500, { width: 2000, height: 1200 }, wide)).toEqual({ left: 4, top: 4 });
  });

  it('estimates the size of a level that has not been laid out', () => {
    expect(menuSize(0, 0, 5)).toEqual({ width: 220, height: 160 });
    expect(menuSize(240, 90, 5)).toEqual({ width: 240, height: 90 });
  });

  it('opens a submenu at the item right edge less 2 and its top less 5', () => {
    expect(submenuPoint({ left: 10, right: 210, top: 100, bottom: 130 })).toEqual({ x: 208, y: 95 });
  });

  it('hangs a menu-bar menu 4 px under its button', () => {
    expect(menuBarPoint({ left: 60, right: 100, top: 3, bottom: 27 })).toEqual({ x: 60, y: 31 });
  });
});
