// A small demo game for the launcher's demo release: "Chuva de presentes".
// Gifts fall from the top; the player catches them with a click before they
// reach the floor. Thirty seconds per round; the score goes to the streamer.
//
// start({ root, user, onEnd }) draws the game into the element `root` and
// returns { stop() }. `user` is the streamer's TikTok name ("" when none);
// `onEnd(score)` is called when a round ends.

const GAME = __GAME__;

const ROUND_SECONDS = 30;
const GIFTS = ['🎁', '🌹', '🦁', '💎', '🍩', '🎈'];

export function describe() {
  return { id: GAME.id, title: GAME.title, roundSeconds: ROUND_SECONDS };
}

export function start({ root, user = '', onEnd = () => {} } = {}) {
  if (!root || typeof root.appendChild !== 'function') {
    throw new TypeError('start() precisa de um elemento root');
  }
  const doc = root.ownerDocument;
  const board = doc.createElement('div');
  board.style.cssText = 'position:relative;overflow:hidden;width:100%;height:100%;' +
    `min-height:420px;background:${GAME.colour};color:#fff;font-family:sans-serif;user-select:none`;
  const banner = doc.createElement('div');
  banner.style.cssText = 'position:absolute;top:8px;left:12px;right:12px;font-size:18px';
  board.appendChild(banner);
  root.appendChild(board);

  let score = 0;
  let left = ROUND_SECONDS;
  let running = true;
  const falling = new Set();

  function showBanner() {
    const host = user ? ` · live de @${user}` : '';
    banner.textContent = `${GAME.title}${host} — pontos: ${score} — ${left}s`;
  }

  function drop() {
    const gift = doc.createElement('button');
    gift.type = 'button';
    gift.textContent = GIFTS[Math.floor(Math.random() * GIFTS.length)];
    gift.style.cssText = 'position:absolute;top:-40px;font-size:32px;background:none;border:0;' +
      `cursor:pointer;left:${Math.floor(Math.random() * 90)}%`;
    const speed = 1 + Math.random() * 2;
    let y = -40;
    gift.addEventListener('click', () => {
      score += 1;
      gift.remove();
      falling.delete(tick);
      showBanner();
    });
    function tick() {
      y += speed * 4;
      gift.style.top = `${y}px`;
      if (y > board.clientHeight) {
        gift.remove();
        falling.delete(tick);
      }
    }
    falling.add(tick);
    board.appendChild(gift);
  }

  const view = doc.defaultView;
  const frames = view.setInterval(() => falling.forEach((tick) => tick()), 40);
  const drops = view.setInterval(drop, 700);
  const clock = view.setInterval(() => {
    left -= 1;
    showBanner();
    if (left <= 0) stop();
  }, 1000);

  function stop() {
    if (!running) return;
    running = false;
    view.clearInterval(frames);
    view.clearInterval(drops);
    view.clearInterval(clock);
    banner.textContent = `${GAME.title} — fim da rodada: ${score} pontos`;
    onEnd(score);
  }

  showBanner();
  return { stop };
}
