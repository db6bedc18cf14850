// Where the Finder and the file actions reach the viewers: opening a node in its default viewer (a
// folder through the desktop's folder hook), Open With and saving a file.
export { downloadNode, openNode, openWithItems } from '../viewers.js';
