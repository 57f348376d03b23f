// Short synthesised tones that confirm scans and submissions. One audio context serves the whole
// application; it is created by the first tone that actually plays, so a kiosk with the scan
// sound off never opens one. A tone is fire-and-forget: without an audio device, or when audio is
// not permitted, it is simply not heard.
import { useSettingsStore } from '../core/stores/settingsStore';

const PEAK_GAIN = 0.3;
const END_GAIN = 0.01;
const ITEM_ADDED_SECOND_BEEP_DELAY_MS = 100;

type AudioContextConstructor = new () => AudioContext;

let sharedContext: AudioContext | null = null;

function audioContext(): AudioContext {
  if (!sharedContext) {
    const Context: AudioContextConstructor | undefined =
      window.AudioContext ?? (window as { webkitAudioContext?: AudioContextConstructor }).webkitAudioContext;
    if (!Context) throw new Error('no audio output');
    sharedContext = new Context();
  }
  return sharedContext;
}

/** Plays one tone: frequency in Hz, duration in seconds. Returns at once and never fails. */
export function playTone(frequency: number, durationSeconds: number, waveform: OscillatorType = 'sine'): void {
  // The callers check the setting as well; checking here means a forgotten check cannot beep.
  if (!useSettingsStore.getState().soundEnabled) return;
  try {
    const context = audioContext();
    // A context created outside a user gesture may start suspended.
    if (context.state === 'suspended') context.resume().catch(() => undefined);
    const now = context.currentTime;
    const oscillator = context.createOscillator();
    oscillator.type = waveform;
    oscillator.frequency.setValueAtTime(frequency, now);
    const gain = context.createGain();
    gain.gain.setValueAtTime(PEAK_GAIN, now);
    gain.gain.exponentialRampToValueAtTime(END_GAIN, now + durationSeconds);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(now);
    oscillator.stop(now + durationSeconds);
  } catch {
    // No audio output or not permitted: the tone is not heard, the flow goes on.
  }
}

/** A bright beep: the scanned thing was found and done. */
export function playSuccessTone(): void {
  playTone(880, 0.15);
}

/** A low buzz: the code was not recognised or the request failed. */
export function playErrorTone(): void {
  playTone(220, 0.3, 'square');
}

/** Two quick rising beeps: an item joined the list. */
export function playItemAddedTone(): void {
  playTone(660, 0.08);
  setTimeout(() => playTone(880, 0.08), ITEM_ADDED_SECOND_BEEP_DELAY_MS);
}

/** Forgets the shared context; for tests only. */
export function resetAudioContextForTests(): void {
  sharedContext = null;
}
