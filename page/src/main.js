import '../styles/desktop.css';
import { boot } from './boot.js';

boot();
