// The attention chime: two sine tones, 880 Hz at once and 1108.73 Hz 0.16 s later, each rising
// to gain 0.2 within 0.02 s and falling to silence at 0.16 s. One audio context for the page.
let context: AudioContext | null = null;

function tone(ctx: AudioContext, frequency: number, start: number): void {
  const oscillator = ctx.createOscillator();
  const gain = ctx.createGain();
  oscillator.type = "sine";
  oscillator.frequency.value = frequency;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(0.2, start + 0.02);
  gain.gain.linearRampToValueAtTime(0, start + 0.16);
  oscillator.connect(gain).connect(ctx.destination);
  oscillator.start(start);
  oscillator.stop(start + 0.17);
}

export function playAttentionChime(): void {
  try {
    const Context = window.AudioContext;
    if (!Context) return;
    context ??= new Context();
    if (context.state === "suspended") void context.resume().catch(() => {});
    const now = context.currentTime;
    tone(context, 880, now);
    tone(context, 1108.73, now + 0.16);
  } catch {
    // no sound is no failure
  }
}
