import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../core/stores/settingsStore';
import { playErrorTone, playItemAddedTone, playSuccessTone, playTone, resetAudioContextForTests } from './tones';

type Step = [string, number, number];

interface PlayedTone {
  type: OscillatorType;
  frequency: Step[];
  gain: Step[];
  start: number;
  stop: number;
  audible: boolean;
}

/** Stands in for the web view's audio output and records each tone scheduled on it. */
function installFakeAudio() {
  const played: PlayedTone[] = [];
  const created = vi.fn();
  class FakeAudioContext {
    currentTime = 2;
    state = 'running';
    destination = { speakers: true };
    constructor() {
      created();
    }
    createGain() {
      const node = {
        steps: [] as Step[],
        output: undefined as unknown,
        gain: {
          setValueAtTime: (v: number, t: number) => node.steps.push(['set', v, t]),
          exponentialRampToValueAtTime: (v: number, t: number) => node.steps.push(['exp', v, t]),
        },
        connect: (to: unknown) => (node.output = to),
      };
      return node;
    }
    createOscillator() {
      const destination = this.destination;
      const osc = {
        type: 'sine' as OscillatorType,
        steps: [] as Step[],
        output: undefined as ReturnType<FakeAudioContext['createGain']> | undefined,
        startAt: NaN,
        frequency: { setValueAtTime: (hz: number, t: number) => osc.steps.push(['set', hz, t]) },
        connect: (to: ReturnType<FakeAudioContext['createGain']>) => (osc.output = to),
        start: (t: number) => (osc.startAt = t),
        stop: (t: number) =>
          played.push({
            type: osc.type,
            frequency: osc.steps,
            gain: osc.output?.steps ?? [],
            start: osc.startAt,
            stop: t,
            audible: osc.output?.output === destination,
          }),
      };
      return osc;
    }
  }
  vi.stubGlobal('AudioContext', FakeAudioContext);
  return { played, created };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetAudioContextForTests();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  useSettingsStore.setState({ soundEnabled: true });
});

/** What one tone at the fake context's time 2 s must look like. */
const beep = (type: OscillatorType, frequency: number, seconds: number): PlayedTone => ({
  type,
  frequency: [['set', frequency, 2]],
  gain: [
    ['set', 0.3, 2],
    ['exp', 0.01, 2 + seconds],
  ],
  start: 2,
  stop: 2 + seconds,
  audible: true,
});

describe('tones', () => {
  it.each([
    ['success', playSuccessTone, [beep('sine', 880, 0.15)]],
    ['error', playErrorTone, [beep('square', 220, 0.3)]],
    ['item-added', playItemAddedTone, [beep('sine', 660, 0.08), beep('sine', 880, 0.08)]],
  ])('the %s tone', (_name, play, expected) => {
    const audio = installFakeAudio();
    play();
    vi.advanceTimersByTime(99);
    expect(audio.played).toEqual(expected.slice(0, 1));
    vi.advanceTimersByTime(1);
    expect(audio.played).toEqual(expected);
  });

  it('opens one audio context, on the first tone, and reuses it', () => {
    const audio = installFakeAudio();
    expect(audio.created).not.toHaveBeenCalled();
    playSuccessTone();
    playItemAddedTone();
    vi.runAllTimers();
    expect(audio.played).toHaveLength(3);
    expect(audio.created).toHaveBeenCalledTimes(1);
  });

  it('plays nothing and opens no context while the scan sound is off', () => {
    const audio = installFakeAudio();
    useSettingsStore.setState({ soundEnabled: false });
    playSuccessTone();
    playErrorTone();
    playItemAddedTone();
    vi.runAllTimers();
    expect(audio.created).not.toHaveBeenCalled();
  });

  it.each([
    ['no audio output at all', () => vi.stubGlobal('AudioContext', undefined)],
    [
      'a context that cannot be opened',
      () =>
        vi.stubGlobal(
          'AudioContext',
          vi.fn(function () {
            throw new DOMException('not permitted', 'NotAllowedError');
          }),
        ),
    ],
  ])('stays silent with %s, and plays once audio is there', (_case, breakAudio) => {
    breakAudio();
    expect(() => playTone(440, 0.1)).not.toThrow();
    const audio = installFakeAudio();
    playTone(440, 0.1);
    expect(audio.played).toEqual([beep('sine', 440, 0.1)]);
  });
});
