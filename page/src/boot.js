// Placeholder boot until sign-in lands: shows which screen the page would start on.
export async function boot() {
  const root = document.getElementById('root');
  const main = document.createElement('main');
  main.id = 'desk';
  main.className = 'login';
  const h1 = document.createElement('h1');
  h1.textContent = 'Velmora Desktop';
  main.append(h1);
  root.replaceChildren(main);
}
