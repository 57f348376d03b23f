import './styles.css';
import { bootApp } from './boot/boot';

bootApp(document.getElementById('root')!);
