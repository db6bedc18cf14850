// The desktop's look as a table of resolved styles, shared by the Chromium and the host suites. Each
// setup puts the signed-in desktop into one state, starting from where the setup before it left it;
// each row names an element in that state (the `index`-th match of `selector`, or its `pseudo`
// element), a property and its resolved value: a text, a pattern, or a function of the viewport's size.
// Rows with `engines` run only there: the host window cannot be made narrower than 900 px, so the
// small-screen rules are read in Chromium only.
import { chooseFromMenu, tabTo } from './look.js';

const FINDER_ITEMS = '.win.active .f-items:not([aria-busy]) .f-it';
const DOCK_FINDER = '.dock-ul .dk[data-id="finder"]';
const WHITE = 'rgb(255, 255, 255)';
const SEL = 'rgb(211, 70, 15)';
const CLEAR = 'rgba(0, 0, 0, 0)';
const LIFTED = 'matrix(1.12, 0, 0, 1.12, 0, -6)';
const ONLY_CHROMIUM = ['chromium'];
const STAR_IMAGE = /^url\("?data:image\/svg\+xml,/;

async function closeAllWindows(ui) {
  await ui.read(() => {
    for (const button of document.querySelectorAll('.win .wb-close')) button.click();
    return true;
  });
  await ui.until(() => !document.querySelector('.win'), null, 'every window closed');
}

async function openFinderFromDock(ui) {
  await ui.click(DOCK_FINDER);
  await ui.until((s) => !!document.querySelector(s), FINDER_ITEMS, 'the Finder with its items');
}

async function waitFor(ui, selector) {
  await ui.until((s) => !!document.querySelector(s), selector, selector);
}

// Moves the pointer onto the empty part of the menu bar and takes the focus off whatever holds it.
async function restPointerAndFocus(ui) {
  await ui.hover('.menubar .mb-app');
  await ui.read(() => {
    document.activeElement?.blur();
    return true;
  });
}

async function dockItemFocusedByKeyboard(ui) {
  await restPointerAndFocus(ui);
  await ui.read(() => {
    document.querySelector('.menubar .mb-logo').focus();
    return true;
  });
  await tabTo(ui, DOCK_FINDER);
}

async function smallScreenFinder(ui, width) {
  await closeAllWindows(ui);
  await ui.viewportWidth(width);
  await ui.until((w) => window.innerWidth === w, width, `a viewport ${width} px wide`);
  await openFinderFromDock(ui);
  await ui.click('.win.active .f-vl');
  await waitFor(ui, '.win.active .v-list .f-it');
  await ui.click('.win.active .f-prev');
  await waitFor(ui, '.win.active .f-pv:not([hidden])');
}

export const setups = [
  {
    name: 'the desktop at rest',
    run: closeAllWindows,
  },
  {
    name: 'two Finder windows',
    async run(ui) {
      await openFinderFromDock(ui);
      await chooseFromMenu(ui, '.mb-menus [data-m="file"]', 'New Finder window');
      await ui.until(
        () => document.querySelectorAll('.win .f-items:not([aria-busy]) .f-it').length > 1,
        null,
        'two Finders',
      );
    },
  },
  {
    name: 'a maximised window',
    async run(ui) {
      await ui.click('.win.active .wb-max');
      await waitFor(ui, '.win.active.max');
    },
  },
  {
    name: 'the maximised window minimised',
    async run(ui) {
      await ui.click('.win.max .wb-min');
      await waitFor(ui, '.win.max[hidden]');
    },
  },
  {
    name: 'an item selected in icon view',
    async run(ui) {
      await closeAllWindows(ui);
      await openFinderFromDock(ui);
      await ui.click('.win.active .f-vg');
      await waitFor(ui, '.win.active .v-grid .f-it');
      await ui.click('.win.active .v-grid .f-it');
      await waitFor(ui, '.win.active .v-grid .f-it[aria-selected="true"]');
    },
  },
  {
    name: 'a row selected in list view',
    async run(ui) {
      await ui.click('.win.active .f-vl');
      await ui.until(
        () => document.querySelectorAll('.win.active .v-list .f-it').length >= 4,
        null,
        'four rows',
      );
      await ui.click('.win.active .v-list .f-it', 1);
      await waitFor(ui, '.win.active .v-list .f-it:nth-child(2)[aria-selected="true"]');
    },
  },
  {
    name: 'a toast with an action shown',
    async run(ui) {
      await ui.press('Delete');
      await waitFor(ui, '#toast.toast.act.show button');
    },
  },
  {
    name: 'the toast with an action hidden again',
    // The toast keeps its action while it leaves; only `show` goes.
    async run(ui) {
      await ui.until(
        () => {
          const toast = document.getElementById('toast');
          return toast.classList.contains('act') && !toast.classList.contains('show');
        },
        null,
        'the toast hidden',
      );
    },
  },
  {
    name: 'a plain toast shown',
    async run(ui) {
      await chooseFromMenu(ui, '.menubar .mb-logo', 'About Velmora Desktop');
      await waitFor(ui, '#toast.toast.show:not(.act)');
    },
  },
  {
    name: 'a disabled menu item under the pointer',
    // The Trash takes no new folders, so its background menu has disabled items.
    async run(ui) {
      await chooseFromMenu(ui, '.mb-menus [data-m="go"]', 'Trash');
      await ui.until(
        () => document.querySelector('.win.active .f-name')?.textContent === 'Trash',
        null,
        'the Trash',
      );
      await waitFor(ui, '.win.active .f-items:not([aria-busy])');
      await ui.read(() => {
        const items = document.querySelector('.win.active .f-items');
        const rect = items.getBoundingClientRect();
        const at = { bubbles: true, cancelable: true, clientX: rect.left + 40, clientY: rect.bottom - 40 };
        items.dispatchEvent(new MouseEvent('contextmenu', at));
        return true;
      });
      await waitFor(ui, '.ctx button[aria-disabled="true"]');
      await ui.hover('.ctx button[aria-disabled="true"]');
    },
  },
  {
    name: 'an enabled menu item under the pointer',
    run: (ui) => ui.hover('.ctx button:not([aria-disabled="true"])'),
  },
  {
    // ArrowUp from the first item goes round to the last, away from the item under the pointer.
    name: 'the keyboard on another menu item',
    run: (ui) => ui.press('ArrowUp'),
  },
  {
    name: 'a dock item under the pointer',
    async run(ui) {
      await ui.press('Escape');
      await ui.until(() => !document.querySelector('.ctx button'), null, 'the menu closed');
      await closeAllWindows(ui);
      await restPointerAndFocus(ui);
      await ui.hover(DOCK_FINDER);
    },
  },
  {
    name: 'a dock item under keyboard focus',
    run: dockItemFocusedByKeyboard,
  },
  {
    name: 'reduced motion: a dock item under the pointer',
    async run(ui) {
      await ui.reducedMotion?.(true);
      await ui.until(() => matchMedia('(prefers-reduced-motion: reduce)').matches, null, 'reduced motion');
      await restPointerAndFocus(ui);
      await ui.hover(DOCK_FINDER);
    },
  },
  {
    name: 'reduced motion: a dock item under keyboard focus',
    run: dockItemFocusedByKeyboard,
  },
  {
    name: 'a 640 px viewport',
    engines: ONLY_CHROMIUM,
    run: (ui) => smallScreenFinder(ui, 640),
  },
  {
    name: 'a 641 px viewport',
    engines: ONLY_CHROMIUM,
    run: (ui) => smallScreenFinder(ui, 641),
  },
  {
    name: 'a text file in its viewer',
    async run(ui) {
      await ui.viewportWidth?.(1440);
      await ui.reducedMotion?.(false);
      await closeAllWindows(ui);
      await openFinderFromDock(ui);
      await ui.click('.win.active .f-it[title="Notes.txt"]');
      await waitFor(ui, '.win.active .f-it[title="Notes.txt"][aria-selected="true"]');
      await ui.press('Enter');
      await waitFor(ui, '.win.active .viewer .vw-txt');
    },
  },
  {
    name: 'the prompt open',
    async run(ui) {
      await closeAllWindows(ui);
      await openFinderFromDock(ui);
      await ui.click('.win.active .f-new');
      await waitFor(ui, 'dialog.dlg[open] #dlg-i');
    },
  },
  {
    name: 'the sign-in screen',
    async run(ui) {
      await ui.press('Escape');
      await ui.until(() => !document.querySelector('dialog.dlg[open]'), null, 'the prompt closed');
      await chooseFromMenu(ui, '.menubar .mb-user', 'Sign out');
      await waitFor(ui, 'main.login .lform #le');
    },
  },
  {
    name: 'the primary button under the pointer',
    run: (ui) => ui.hover('.lform .btn.pri'),
  },
];

function rowsFor(setup, engines, entries) {
  return entries.map(([name, selector, property, expected, extra = {}]) => ({
    name,
    setup,
    selector,
    property,
    expected,
    ...(engines ? { engines } : {}),
    ...extra,
  }));
}

const dockLifted = (setup) =>
  rowsFor(setup, null, [
    ['dock item lifted', DOCK_FINDER, 'transform', LIFTED],
    ['dock tip shown', `${DOCK_FINDER} + .dk-tip`, 'opacity', '1'],
    ['dock tip ignores the pointer', `${DOCK_FINDER} + .dk-tip`, 'pointer-events', 'none'],
  ]);

// The small-screen Finder and shell at 640 px, and the same elements at 641 px.
const narrow = rowsFor('a 640 px viewport', ONLY_CHROMIUM, [
  ['menu bar menus hidden', '.mb-menus', 'display', 'none'],
  ['clock hidden', '.mb-clock', 'display', 'none'],
  ['icons left to right', '.icons', 'direction', 'ltr'],
  ['icons row by row', '.icons', 'grid-auto-flow', 'row'],
  ['icons in four columns', '.icons', 'grid-template-columns', '152px 152px 152px 152px'],
  ['icons padding', '.icons', 'padding', '16px 10px'],
  ['icon fills its cell', '.icons .di', 'width', '152px'],
  ['window at the left', '.win.active', 'left', '0px'],
  ['window under the menu bar', '.win.active', 'top', '30px'],
  ['window full width', '.win.active', 'width', '640px'],
  ['window height', '.win.active', 'height', ({ height }) => `${height - 110}px`],
  ['window rounded on top only', '.win.active', 'border-radius', '14px 14px 0px 0px'],
  ['window no minimum width', '.win.active', 'min-width', '0px'],
  ['resize grip hidden', '.win.active .win-rs', 'display', 'none'],
  ['dock gap', '.dock-ul', 'column-gap', '4px'],
  ['dock padding', '.dock-ul', 'padding', '18px 6px 6px'],
  ['dock picture size', '.dk-ic', 'width', '42px'],
  ['dock app picture size', '.dk-ic .vla-ico', 'height', '42px'],
  ['dock tip hidden', '.dk-tip', 'display', 'none'],
  ['Finder sidebar hidden', '.win.active .f-side', 'display', 'none'],
  ['Finder search hidden', '.win.active .f-search', 'display', 'none'],
  ['search field narrow', '.win.active .f-q', 'width', '80px'],
  ['toolbar gap', '.win.active .f-tool', 'column-gap', '2px'],
  ['toolbar padding', '.win.active .f-tool', 'padding', '6px'],
  [
    'list rows in three columns',
    '.win.active .v-list .f-it',
    'grid-template-columns',
    /^22px [\d.]+px 70px$/,
  ],
  ['modified column hidden', '.win.active .f-md', 'display', 'none'],
  ['kind column hidden', '.win.active .f-kd', 'display', 'none'],
  ['list header hidden', '.win.active .f-lh', 'display', 'none'],
  ['preview pane over the main area', '.win.active .f-pv', 'position', 'absolute'],
  ['preview pane above the items', '.win.active .f-pv', 'z-index', '2'],
  ['preview pane from the left edge', '.win.active .f-pv', 'left', '0px'],
]);

const wide = rowsFor('a 641 px viewport', ONLY_CHROMIUM, [
  ['menu bar menus shown', '.mb-menus', 'display', 'block'],
  ['clock shown', '.mb-clock', 'display', 'block'],
  ['icons right to left', '.icons', 'direction', 'rtl'],
  ['icons column by column', '.icons', 'grid-auto-flow', 'column'],
  ['icons padding', '.icons', 'padding', '14px'],
  ['icon width', '.icons .di', 'width', '92px'],
  ['window rounded', '.win.active', 'border-radius', '12px'],
  ['window minimum width', '.win.active', 'min-width', '320px'],
  ['resize grip shown', '.win.active .win-rs', 'display', 'block'],
  ['dock gap', '.dock-ul', 'column-gap', '6px'],
  ['dock picture size', '.dk-ic', 'width', '48px'],
  ['dock tip present', '.dk-tip', 'display', 'block'],
  ['Finder sidebar shown', '.win.active .f-side', 'display', 'block'],
  ['Finder search shown', '.win.active .f-search', 'display', 'flex'],
  // The window is 601 px wide, where the whole toolbar no longer fits: the field gives way, but it is
  // no small-screen field.
  ['search field wider than on a small screen', '.win.active .f-q', 'width', /^(?!80px$)\d/],
  ['toolbar gap', '.win.active .f-tool', 'column-gap', '4px'],
  [
    'list rows in five columns',
    '.win.active .v-list .f-it',
    'grid-template-columns',
    /^22px [\d.]+px 120px 80px 70px$/,
  ],
  ['modified column shown', '.win.active .f-md', 'display', 'block'],
  ['list header shown', '.win.active .f-lh', 'display', 'grid'],
  ['preview pane beside the items', '.win.active .f-pv', 'position', 'static'],
]);

export const lookTable = [
  ...rowsFor('the desktop at rest', null, [
    ['root background', 'html', 'background-color', 'rgb(22, 17, 14)'],
    ['root colour scheme', 'html', 'color-scheme', 'dark'],
    ['body colour', 'body', 'color', 'rgb(246, 242, 239)'],
    ['body font size', 'body', 'font-size', '14px'],
    ['body line height', 'body', 'line-height', '19.6px'],
    ['body background', 'body', 'background-color', 'rgb(42, 26, 20)'],
    ['body photograph', 'body', 'background-image', /^url\("?[^")]*\/media\/beach-poster\.webp"?\)$/],
    ['body photograph covers', 'body', 'background-size', 'cover'],
    ['photograph shade ignores the pointer', 'body', 'pointer-events', 'none', { pseudo: '::before' }],
    ['photograph shade fixed', 'body', 'position', 'fixed', { pseudo: '::before' }],
    ['skip link off screen', '.skip', 'top', '-60px'],
    ['skip link on top', '.skip', 'z-index', '99999'],
    ['menu bar height', '.menubar', 'height', '30px'],
    ['menu bar stacking', '.menubar', 'z-index', '5000'],
    ['menu bar glass', '.menubar', 'background-color', 'rgba(24, 18, 16, 0.6)'],
    ['menu bar blur', '.menubar', 'backdrop-filter', 'blur(20px) saturate(1.4)'],
    ['account button colour', '.menubar .mb-user', 'color', 'rgb(29, 15, 8)'],
    ['account button weight', '.menubar .mb-user', 'font-weight', '800'],
    ['account button round', '.menubar .mb-user', 'border-radius', '50%'],
    ['account button width', '.menubar .mb-user', 'width', '24px'],
    ['icons right to left', '.icons', 'direction', 'rtl'],
    ['icons packed at the start', '.icons', 'justify-content', 'start'],
    ['icon column width', '.icons', 'grid-auto-columns', '96px'],
    ['icon item left to right', '.icons > li', 'direction', 'ltr'],
    ['dock stacking', '.dock', 'z-index', '4000'],
    ['dock above the bottom', '.dock', 'bottom', '8px'],
    // The glass is the dock's own; its list, the scroller, reaches above it with room for a lifted
    // item and its tip, and lets the pointer through everywhere but on its items.
    ['dock blur', '.dock', 'backdrop-filter', 'blur(24px) saturate(1.5)'],
    ['dock radius', '.dock', 'border-radius', '20px'],
    ['dock glass', '.dock', 'background-color', 'rgba(40, 30, 28, 0.5)'],
    ['dock list scrolls sideways', '.dock-ul', 'overflow-x', 'auto'],
    ['dock list clear', '.dock-ul', 'background-color', CLEAR],
    ['dock list reaches above the glass', '.dock-ul', 'margin-top', '-36px'],
    ['dock list room above the items', '.dock-ul', 'padding-top', '43px'],
    ['dock list lets the pointer through', '.dock-ul', 'pointer-events', 'none'],
    ['dock items take the pointer', '.dock-ul > li', 'pointer-events', 'auto'],
    ['menu bar name on one line', '.menubar .mb-app', 'white-space', 'nowrap'],
    ['menu bar name ends with an ellipsis', '.menubar .mb-app', 'text-overflow', 'ellipsis'],
    ['menu bar menus keep their width', '.menubar .mb-menus', 'flex-shrink', '0'],
    ['dock item at rest', DOCK_FINDER, 'transform', 'none'],
    ['dock item moves in .15s', DOCK_FINDER, 'transition-duration', '0.15s'],
    ['dock tip invisible', `${DOCK_FINDER} + .dk-tip`, 'opacity', '0'],
    ['dock tip ignores the pointer', `${DOCK_FINDER} + .dk-tip`, 'pointer-events', 'none'],
    ['windows layer ignores the pointer', '#wins', 'pointer-events', 'none'],
    // The seeded Documents folder is starred.
    ['desktop star drawn', '.icons .di .star', 'background-image', STAR_IMAGE, { pseudo: '::before' }],
    ['desktop star size', '.icons .di .star', 'width', '20px'],
  ]),
  ...rowsFor('two Finder windows', null, [
    ['active close button', '.win.active .wb-close', 'background-color', 'rgb(255, 95, 87)'],
    ['active minimise button', '.win.active .wb-min', 'background-color', 'rgb(254, 188, 46)'],
    ['active maximise button', '.win.active .wb-max', 'background-color', 'rgb(40, 200, 64)'],
    ['inactive close button', '.win:not(.active) .wb-close', 'background-color', 'rgb(207, 201, 197)'],
    ['inactive minimise button', '.win:not(.active) .wb-min', 'background-color', 'rgb(207, 201, 197)'],
    ['inactive maximise button', '.win:not(.active) .wb-max', 'background-color', 'rgb(207, 201, 197)'],
    [
      'active shadow',
      '.win.active',
      'box-shadow',
      'rgba(0, 0, 0, 0.5) 0px 22px 70px 0px, rgba(0, 0, 0, 0.25) 0px 0px 0px 1px',
    ],
    [
      'inactive shadow',
      '.win:not(.active)',
      'box-shadow',
      'rgba(0, 0, 0, 0.35) 0px 10px 30px 0px, rgba(0, 0, 0, 0.2) 0px 0px 0px 1px',
    ],
    ['window radius', '.win.active', 'border-radius', '12px'],
    ['window takes the pointer', '.win.active', 'pointer-events', 'auto'],
    ['title bar height', '.win.active .win-bar', 'height', '38px'],
    ['window clips without scrolling', '.win.active', 'overflow-x', 'clip'],
    ['window title ends with an ellipsis', '.win.active .win-title > span', 'text-overflow', 'ellipsis'],
    ['title bar background', '.win.active .win-bar', 'background-color', 'rgb(239, 236, 234)'],
  ]),
  ...rowsFor('a maximised window', null, [
    ['maximised left', '.win.max', 'left', '0px'],
    ['maximised top', '.win.max', 'top', '30px'],
    ['maximised width', '.win.max', 'width', ({ width }) => `${width}px`],
    ['maximised height', '.win.max', 'height', ({ height }) => `${height - 114}px`],
    ['maximised square corners', '.win.max', 'border-radius', '0px'],
  ]),
  ...rowsFor('the maximised window minimised', null, [
    ['minimised maximised window not displayed', '.win.max', 'display', 'none'],
  ]),
  ...rowsFor('an item selected in icon view', null, [
    ['icon view grid', '.win.active .f-items', 'display', 'grid'],
    ['icon view gap', '.win.active .f-items', 'column-gap', '6px'],
    [
      'selected item background',
      '.win.active .f-it[aria-selected="true"]',
      'background-color',
      'rgba(0, 0, 0, 0.07)',
    ],
    ['selected name background', '.win.active .f-it[aria-selected="true"] .f-nm', 'background-color', SEL],
    ['selected name text', '.win.active .f-it[aria-selected="true"] .f-nm', 'color', WHITE],
    [
      'unselected name background',
      '.win.active .f-it[aria-selected="false"] .f-nm',
      'background-color',
      CLEAR,
    ],
    [
      'icon-view star drawn',
      '.win.active .f-it .f-ic .star',
      'background-image',
      STAR_IMAGE,
      { pseudo: '::before' },
    ],
  ]),
  ...rowsFor('a row selected in list view', null, [
    ['first row plain', '.win.active .v-list .f-it', 'background-color', CLEAR, { index: 0 }],
    ['second row selected', '.win.active .v-list .f-it', 'background-color', SEL, { index: 1 }],
    ['selected row text', '.win.active .v-list .f-it', 'color', WHITE, { index: 1 }],
    ['selected row size cell', '.win.active .v-list .f-it[aria-selected="true"] .f-sz', 'color', WHITE],
    ['third row plain', '.win.active .v-list .f-it', 'background-color', CLEAR, { index: 2 }],
    [
      'fourth row striped',
      '.win.active .v-list .f-it',
      'background-color',
      'rgb(245, 242, 240)',
      { index: 3 },
    ],
    ['row height', '.win.active .v-list .f-it', 'height', '30px'],
    [
      'unselected size cell',
      '.win.active .v-list .f-it[aria-selected="false"] .f-sz',
      'color',
      'rgb(91, 83, 78)',
    ],
    ['list header above the items', '.win.active .f-lh', 'position', 'static'],
    ['list header background', '.win.active .f-lh', 'background-color', 'rgb(251, 250, 249)'],
    // A selected row colours every element in it; the star is drawn by its pseudo-element all the same.
    ['list star small', '.win.active .v-list .f-ic .star', 'width', '12px'],
    [
      'list star drawn',
      '.win.active .v-list .f-ic .star',
      'background-image',
      STAR_IMAGE,
      { pseudo: '::before' },
    ],
  ]),
  ...rowsFor('a toast with an action shown', null, [
    ['shown toast visible', '#toast', 'opacity', '1'],
    ['shown toast with an action takes the pointer', '#toast', 'pointer-events', 'auto'],
    ['toast with an action in a row', '#toast', 'display', 'flex'],
    ['toast background', '#toast', 'background-color', 'rgb(34, 26, 23)'],
    ['toast stacking', '#toast', 'z-index', '9500'],
    ['toast above the dock', '#toast', 'bottom', '96px'],
    ['toast action text', '#toast button', 'color', 'rgb(255, 210, 176)'],
    ['toast on one line', '#toast', 'white-space', 'nowrap'],
    ['toast text ends with an ellipsis', '#toast > span', 'text-overflow', 'ellipsis'],
  ]),
  ...rowsFor('the toast with an action hidden again', null, [
    ['hidden toast invisible', '#toast', 'opacity', '0'],
    ['hidden toast lets clicks through', '#toast', 'pointer-events', 'none'],
  ]),
  ...rowsFor('a plain toast shown', null, [
    ['shown plain toast visible', '#toast', 'opacity', '1'],
    ['shown plain toast lets clicks through', '#toast', 'pointer-events', 'none'],
    ['plain toast not a row', '#toast', 'display', 'block'],
  ]),
  ...rowsFor('a disabled menu item under the pointer', null, [
    ['disabled item no highlight', '.ctx button[aria-disabled="true"]', 'background-color', CLEAR],
    ['disabled item grey', '.ctx button[aria-disabled="true"]', 'color', 'rgb(138, 129, 124)'],
    ['menu stacking', '.ctx', 'z-index', '9000'],
    ['menu minimum width', '.ctx', 'min-width', '200px'],
  ]),
  ...rowsFor('an enabled menu item under the pointer', null, [
    [
      'hovered item highlight',
      '.ctx button:not([aria-disabled="true"])',
      'background-color',
      'rgb(194, 65, 12)',
    ],
    ['hovered item text', '.ctx button:not([aria-disabled="true"])', 'color', WHITE],
    ['disabled item still plain', '.ctx button[aria-disabled="true"]', 'background-color', CLEAR],
  ]),
  ...rowsFor('the keyboard on another menu item', null, [
    ['focused item tinted', '.ctx button:focus', 'background-color', 'rgba(194, 65, 12, 0.12)'],
    ['focused item ringed', '.ctx button:focus', 'box-shadow', 'rgb(194, 65, 12) 0px 0px 0px 2px inset'],
    ['focused item text dark', '.ctx button:focus', 'color', 'rgb(29, 26, 24)'],
    ['hovered item still full', '.ctx button:hover', 'background-color', 'rgb(194, 65, 12)'],
    ['hovered item text', '.ctx button:hover', 'color', WHITE],
  ]),
  ...dockLifted('a dock item under the pointer'),
  ...dockLifted('a dock item under keyboard focus'),
  ...rowsFor('a dock item under keyboard focus', null, [
    ['focus ring colour', DOCK_FINDER, 'outline-color', 'rgb(255, 176, 112)'],
    ['focus ring style', DOCK_FINDER, 'outline-style', 'solid'],
    ['focus ring width', DOCK_FINDER, 'outline-width', '3px'],
    ['focus ring offset', DOCK_FINDER, 'outline-offset', '2px'],
  ]),
  ...rowsFor('reduced motion: a dock item under the pointer', null, [
    ['dock item does not move', DOCK_FINDER, 'transform', 'none'],
    ['dock item without transition', DOCK_FINDER, 'transition-duration', '0s'],
    ['dock tip shown', `${DOCK_FINDER} + .dk-tip`, 'opacity', '1'],
  ]),
  ...rowsFor('reduced motion: a dock item under keyboard focus', null, [
    ['focused dock item still lifted', DOCK_FINDER, 'transform', LIFTED],
    ['dock item without transition', DOCK_FINDER, 'transition-duration', '0s'],
  ]),
  ...narrow,
  ...wide,
  ...rowsFor('a text file in its viewer', null, [
    ['viewer text', '.win.active .viewer', 'color', 'rgb(29, 26, 24)'],
    ['viewer bar', '.win.active .vw-bar', 'background-color', 'rgb(250, 248, 247)'],
    ['file name size', '.win.active .vw-n', 'font-size', '12.5px'],
    ['text size', '.win.active .vw-txt', 'font-size', '12.5px'],
    ['text line height', '.win.active .vw-txt', 'line-height', '18.75px'],
    ['text keeps white space', '.win.active .vw-txt', 'white-space', 'pre-wrap'],
    ['text padding', '.win.active .vw-txt', 'padding', '14px 16px'],
  ]),
  ...rowsFor('the prompt open', null, [
    ['prompt background', 'dialog.dlg', 'background-color', 'rgb(251, 250, 249)'],
    ['prompt radius', 'dialog.dlg', 'border-radius', '14px'],
    ['prompt width', 'dialog.dlg', 'width', '380px'],
    ['prompt shade', 'dialog.dlg', 'background-color', 'rgba(0, 0, 0, 0.35)', { pseudo: '::backdrop' }],
    ['prompt heading size', 'dialog.dlg h2', 'font-size', '16px'],
    ['prompt field height', 'dialog.dlg input', 'height', '40px'],
    ['prompt field border', 'dialog.dlg input', 'border-top-color', 'rgb(138, 129, 124)'],
    ['prompt buttons to the right', 'dialog.dlg .dlg-b', 'justify-content', 'flex-end'],
  ]),
  ...rowsFor('the sign-in screen', null, [
    ['sign-in blur', '.login', 'backdrop-filter', 'blur(18px) saturate(1.2)'],
    ['sign-in card glass', '.login-card', 'background-color', 'rgba(40, 32, 30, 0.86)'],
    ['sign-in card radius', '.login-card', 'border-radius', '22px'],
    ['sign-in card width', '.login-card', 'width', '380px'],
    ['sign-in heading size', '.login-card h1', 'font-size', '24px'],
    ['sign-in heading weight', '.login-card h1', 'font-weight', '700'],
    ['sign-in field background', '.lform input', 'background-color', 'rgb(31, 24, 22)'],
    ['sign-in field height', '.lform input', 'height', '42px'],
    ['error line at least 1.2 em high', '.lerr', 'min-height', '15.6px'],
    // Layout rounds to a fraction of a pixel.
    ['empty error line keeps its height', '.lerr', 'height', /^15\.(59|6)\d*px$/],
    ['primary button', '.lform .btn.pri', 'background-color', 'rgb(194, 65, 12)'],
  ]),
  ...rowsFor('the primary button under the pointer', null, [
    ['primary button under the pointer', '.lform .btn.pri', 'background-color', 'rgb(154, 52, 18)'],
  ]),
];
