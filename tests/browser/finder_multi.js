// Checks of a Finder view's selection run inside the page by the browser and the host tests alike (the
// host sends them through WebDriver, so each is a plain function that stands on its own).

// Runs in the page: the names of the selected items drawn in the view, in listing order.
export function selectedTitlesInPage(viewSelector) {
  const items = [...document.querySelectorAll(`${viewSelector} .f-items .f-it[aria-selected="true"]`)];
  const at = (e) => Number(e.getAttribute('aria-posinset'));
  return items.sort((a, b) => at(a) - at(b)).map((e) => e.title);
}

// Runs in the page: the names of the items that the selection rectangle being drawn touches, measured
// from the drawn items' boxes, in listing order.
export function bandExpectedInPage(viewSelector) {
  const band = document.querySelector(`${viewSelector} .f-band`)?.getBoundingClientRect();
  if (!band) return [];
  const at = (e) => Number(e.getAttribute('aria-posinset'));
  return [...document.querySelectorAll(`${viewSelector} .f-items .f-it`)]
    .filter((e) => {
      const r = e.getBoundingClientRect();
      return r.left <= band.right && r.right >= band.left && r.top <= band.bottom && r.bottom >= band.top;
    })
    .sort((a, b) => at(a) - at(b))
    .map((e) => e.title);
}
