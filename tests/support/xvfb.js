// A private X display for one test: an Xvfb on a display number chosen at random from a high range,
// so that displays of other programs on the machine (which take the lowest free numbers) are never
// reused under us; a number that turns out to be taken is replaced by another.
import { spawn } from 'node:child_process';

function startOn(number, width, height) {
  const child = spawn(
    'Xvfb',
    // -noreset: by default the server resets whenever its last client leaves (each xdotool call is a
    // client), and a program connecting during the reset is refused.
    [
      `:${number}`,
      '-displayfd',
      '3',
      '-screen',
      '0',
      `${width}x${height}x24`,
      '-nolisten',
      'tcp',
      '-noreset',
    ],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
  );
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  return new Promise((resolve) => {
    let text = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      resolve({ error: `Xvfb did not start:\n${errors}` });
    }, 15000);
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ child, display: `:${text.trim()}` });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ error: `Xvfb exited with ${code}:\n${errors}` });
    });
  });
}

export async function startXvfb({ width = 1920, height = 1200 } = {}) {
  let last;
  for (let attempt = 0; attempt < 5; attempt++) {
    const number = 200 + Math.floor(Math.random() * 5000);
    const started = await startOn(number, width, height);
    if (started.child) {
      const { child, display } = started;
      return {
        display,
        async stop() {
          if (child.exitCode !== null) return;
          const exited = new Promise((resolve) => child.once('exit', resolve));
          child.kill('SIGTERM');
          await exited;
        },
      };
    }
    last = started.error;
  }
  throw new Error(last);
}
