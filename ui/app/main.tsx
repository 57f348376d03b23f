import '../core/styles.css';
import { bootApp } from './boot';

bootApp(document.getElementById('root')!);
