// The bell: an 800 Hz square wave for a fifth of a second, the PC
// speaker's beep; where the browser gives no sound, the screen's border
// flashes instead.  Its state: the audio context, made at the player's
// first gesture (browsers start sound no sooner), and the bells rung.
function createSound() {
  let audio = null;
  let bells = 0;
  return {
    audio() { return audio; },

    bell() {
      ++bells;
      document.body.dataset.bells = String(bells);
      if (audio && audio.state === 'running') {
        const oscillator = audio.createOscillator();
        const gain = audio.createGain();
        oscillator.type = 'square';
        oscillator.frequency.value = 800;
        gain.gain.value = 0.08;
        oscillator.connect(gain).connect(audio.destination);
        oscillator.start();
        oscillator.stop(audio.currentTime + 0.2);
        return;
      }
      const screen = document.getElementById('screen');
      screen.classList.remove('flash');
      void screen.offsetWidth;  // restarts the animation
      screen.classList.add('flash');
    },

    // A gesture of the player's: sound can start.
    wake() {
      const AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return;
      if (!audio) {
        try { audio = new AudioContextType(); } catch (error) { return; }
      }
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    },
  };
}
