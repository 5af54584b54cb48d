// The page logic: the game library with its carousel and actions, the
// progress panel, the updates bar, the storage view, the streamer box and the
// guide. It reaches the back end only through window.velmora (bridge.js).
'use strict';

// ---------------------------------------------------------------------------
// Page state

let catalog = [];
let downloading = null; // null, a game id (an install) or "launcher"
let progress = null; // the last download-progress payload
let startupBusy = true; // until the first launcher update state is applied
let activeFilter = 'all';
let featuredIndex = 0;
let featuredTimer = null;
let featuredPaused = false;
let featuredHovered = false;
let featuredFocused = false;
let featuredCatalog = '';
let noticeTimer = null;

const FEATURED_INTERVAL_MS = 7000;
const NOTICE_MS = 5000;
const READY_HIDE_MS = 800;
const SAVED_LABEL_MS = 1200;
const MIB = 1048576;

const descriptions = {
  zerlin: 'Corrida de obstáculos em que os presentes do chat mudam a pista ao vivo.',
  movask: 'Quiz relâmpago: o chat responde nos comentários e disputa o topo do placar.',
  talvero: 'Batalha de castelos em que cada comentário recruta um soldado para o seu time.',
  kestrom: 'Pescaria encantada: presentes lançam iscas raras e o chat escolhe o anzol.',
  brunvik: 'Arena de sumô de bonecos: curtidas dão força e presentes empurram o rival.',
  jolpen: 'Adivinhe o desenho do streamer: o primeiro acerto no chat ganha os pontos.',
  sarnith: 'Labirinto noturno em que o chat vota a direção e presentes acendem tochas.',
  dreval: 'Torre de blocos: cada presente empilha uma peça e o chat torce contra a queda.',
  quintor: 'Roleta de desafios sorteados pelos comentários da live em tempo real.',
  wimbel: 'Fazenda cooperativa em que a plateia planta, rega e colhe com presentes.',
  fostrel: 'Corrida espacial: cada novo seguidor ganha uma nave e o chat pilota junto.',
  ombrith: 'Caça às sombras em que o chat aponta esconderijos e presentes revelam pistas.'
};

function $(id) {
  return document.getElementById(id);
}

function coverOf(id) {
  return 'covers/' + id + '.png';
}

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && error.message !== undefined) return String(error.message);
  return String(error);
}

function megabytes(bytes) {
  return (Number(bytes) / MIB).toFixed(1);
}

function actionsLocked() {
  return downloading !== null || startupBusy;
}

// Writes a text only when it changed: every progress payload redraws, and an
// unchanged node should cost nothing.
function setText(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
}

function setShown(el, shown) {
  if (el && el.hidden === shown) el.hidden = !shown;
}

function entryById(id) {
  for (const game of catalog) if (game.id === id) return game;
  return null;
}

// ---------------------------------------------------------------------------
// Game list

async function refresh() {
  let list;
  try {
    list = await window.velmora.catalog();
  } catch (error) {
    notify('Não foi possível ler a biblioteca. Reabra o launcher.');
    return;
  }
  catalog = Array.isArray(list) ? list : [];
  draw();
}

function gameState(game) {
  if (game.running) return 'running';
  if (game.update) return 'update';
  if (game.installed) return 'ready';
  return 'available';
}

const BADGE_TEXT = {
  running: '● Em execução',
  update: '⚡ Atualização',
  ready: '● Pronto p/ jogar',
  available: '↓ Baixar jogo'
};

function downloadText() {
  if (!progress) return '0%';
  if (progress.phase === 'install') return 'Instalando…';
  if (progress.received) {
    return megabytes(progress.received) + ' / ' + megabytes(progress.total) + ' MB (' +
      progress.percent + '%)';
  }
  return progress.percent + '%';
}

function mainButton(game) {
  if (downloading === game.id) return ['btn-downloading', downloadText()];
  if (game.running) return ['btn-running', '● Aberto'];
  if (!game.installed) return ['btn-download', '↓ Baixar'];
  if (game.update) return ['btn-update', '↑ Atualizar'];
  return ['btn-play', '▶ Jogar'];
}

function statusLine(game) {
  if (game.running) return ['status-running', null];
  if (game.installed) return ['status-installed', 'v' + game.version];
  const size = Number(game.size);
  if (typeof game.size === 'number' && size > 0) {
    return ['status-available', Math.ceil(size / MIB) + ' MB'];
  }
  return ['status-available', 'Disponível'];
}

// Cards are kept per game id and only the parts whose look changed are
// rebuilt; the cover image of a card is made once and never reloaded.
const cardCache = new Map();

function buildCard(id) {
  const card = document.createElement('article');
  card.dataset.id = id;
  const cover = document.createElement('div');
  cover.className = 'cover';
  const img = document.createElement('img');
  img.src = coverOf(id);
  const badge = document.createElement('span');
  cover.append(img, badge);
  const body = document.createElement('div');
  body.className = 'card-body';
  const title = document.createElement('h3');
  const text = document.createElement('p');
  const bottom = document.createElement('div');
  bottom.className = 'card-bottom';
  body.append(title, text, bottom);
  card.append(cover, body);
  return { card, img, badge, title, text, bottom, look: '' };
}

function fillCardBottom(parts, game, locked) {
  const [statusClass, version] = statusLine(game);
  const status = document.createElement('span');
  status.className = 'status ' + statusClass;
  if (version === null) {
    const dot = document.createElement('span');
    dot.className = 'status-dot';
    status.append(dot, document.createTextNode(' Em execução'));
  } else {
    const ver = document.createElement('span');
    ver.className = 'status-ver';
    ver.textContent = version;
    status.append(ver);
  }

  const actions = document.createElement('div');
  actions.className = 'card-actions';
  const [buttonClass, buttonText] = mainButton(game);
  const main = document.createElement('button');
  main.type = 'button';
  main.className = 'primary btn-action ' + buttonClass;
  main.textContent = buttonText;
  main.disabled = locked;
  const wantsInstall = !game.installed || game.update;
  main.addEventListener('click', () => (wantsInstall ? install(game.id) : play(game.id)));
  actions.append(main);
  if (game.update) {
    const quick = document.createElement('button');
    quick.type = 'button';
    quick.className = 'quick-play btn-quick-play';
    quick.textContent = '▶ Jogar';
    quick.disabled = locked;
    quick.addEventListener('click', () => play(game.id));
    actions.append(quick);
  }
  parts.bottom.replaceChildren(status, actions);
}

function cardFor(game, locked) {
  let parts = cardCache.get(game.id);
  if (!parts) {
    parts = buildCard(game.id);
    cardCache.set(game.id, parts);
  }
  const state = gameState(game);
  const busyHere = downloading === game.id;
  const look = JSON.stringify([game.name, game.installed, game.version, game.running,
    game.update, game.size, state, locked, busyHere ? downloadText() : null]);
  if (look === parts.look) return parts.card;
  parts.look = look;

  parts.card.className = 'card card-' + state + (busyHere ? ' card-downloading' : '');
  parts.img.alt = game.name;
  parts.badge.className = 'badge badge-' + state;
  parts.badge.textContent = BADGE_TEXT[state];
  setText(parts.title, game.name);
  setText(parts.text, descriptions[game.id] || '');
  fillCardBottom(parts, game, locked);
  return parts.card;
}

function draw() {
  let installed = 0;
  let withUpdate = 0;
  let running = 0;
  for (const game of catalog) {
    if (game.installed) installed += 1;
    if (game.update) withUpdate += 1;
    if (game.running) running += 1;
  }
  const all = String(catalog.length);
  setText($('count-all'), all);
  setText($('count-installed'), String(installed));
  setText($('count-update'), String(withUpdate));
  setText($('count-running'), String(running));
  setText(document.querySelector('nav button[data-view="library"] i'), all);
  setText(document.querySelector('#library .catalog-count-label'),
    all + ' jogos disponíveis · Windows');

  const search = $('search');
  const needle = (search ? search.value : '').toLocaleLowerCase('pt-BR');
  const shown = catalog.filter((game) => {
    if (!String(game.name).toLocaleLowerCase('pt-BR').includes(needle)) return false;
    if (activeFilter === 'installed') return !!game.installed;
    if (activeFilter === 'update') return !!game.update;
    if (activeFilter === 'running') return !!game.running;
    return true;
  });

  const cards = $('cards');
  if (cards) {
    const locked = actionsLocked();
    const wanted = shown.map((game) => cardFor(game, locked));
    wanted.forEach((card, i) => {
      if (cards.children[i] !== card) cards.insertBefore(card, cards.children[i] || null);
    });
    while (cards.children.length > wanted.length) cards.lastElementChild.remove();
  }
  setShown($('empty'), shown.length === 0);

  drawFeatured();
  updateGamerProfile();
}

// ---------------------------------------------------------------------------
// Featured carousel

function drawFeatured() {
  const signature = catalog.map((game) => game.id + ':' + game.name).join('|');
  if (signature !== featuredCatalog) {
    featuredCatalog = signature;
    const dots = $('featured-dots');
    if (dots) {
      dots.replaceChildren(...catalog.map((game, index) => {
        const dot = document.createElement('button');
        dot.type = 'button';
        dot.className = 'hero-dot';
        dot.setAttribute('aria-label', 'Mostrar ' + game.name);
        dot.addEventListener('click', () => selectFeatured(index));
        return dot;
      }));
    }
    if (featuredIndex >= catalog.length) featuredIndex = 0;
    resetFeaturedTimer();
  }

  const button = $('featured');
  const game = catalog[featuredIndex];
  if (!game) {
    if (button) button.disabled = true;
    return;
  }

  const carousel = $('featured-carousel');
  if (carousel && carousel.dataset.game !== game.id) carousel.dataset.game = game.id;
  setText($('featured-title'), game.name);
  setText($('featured-description'), descriptions[game.id] || '');
  const cover = $('featured-cover');
  if (cover) {
    if (cover.getAttribute('src') !== coverOf(game.id)) cover.src = coverOf(game.id);
    if (cover.alt !== game.name) cover.alt = game.name;
  }

  if (button) {
    let label;
    if (game.running) label = 'Jogo aberto';
    else if (game.update) label = '↑ Atualizar ' + game.name;
    else if (game.installed) label = '▶ Jogar ' + game.name;
    else label = '↓ Baixar ' + game.name;
    setText(button, label);
    button.disabled = actionsLocked();
  }

  const dots = $('featured-dots');
  if (dots) {
    Array.from(dots.children).forEach((dot, index) => {
      const pressed = index === featuredIndex ? 'true' : 'false';
      if (dot.getAttribute('aria-pressed') !== pressed) dot.setAttribute('aria-pressed', pressed);
    });
  }

  setText($('hero-current-idx'), String(featuredIndex + 1).padStart(2, '0'));
  setText($('hero-total-count'), String(catalog.length).padStart(2, '0'));

  const pause = $('featured-pause');
  if (pause) {
    showIcon(pause.querySelector('.icon-pause'), !featuredPaused);
    showIcon(pause.querySelector('.icon-play'), featuredPaused);
    pause.setAttribute('aria-pressed', featuredPaused ? 'true' : 'false');
    pause.setAttribute('aria-label',
      featuredPaused ? 'Retomar troca automática' : 'Pausar troca automática');
  }
}

// The pause button's icons may be SVG elements, which have no hidden property.
function showIcon(el, shown) {
  if (!el) return;
  if (shown) el.removeAttribute('hidden');
  el.style.display = shown ? '' : 'none';
}

function libraryShown() {
  const library = $('library');
  return !!library && !library.hidden;
}

function resetFeaturedTimer() {
  clearTimeout(featuredTimer);
  featuredTimer = null;
  if (featuredPaused || featuredHovered || featuredFocused) return;
  if (document.hidden || !libraryShown() || catalog.length < 2) return;
  featuredTimer = setTimeout(() => {
    featuredTimer = null;
    featuredIndex = (featuredIndex + 1) % catalog.length;
    drawFeatured();
    resetFeaturedTimer();
  }, FEATURED_INTERVAL_MS);
}

function selectFeatured(index) {
  if (catalog.length === 0) return;
  featuredIndex = (((index % catalog.length) + catalog.length) % catalog.length);
  drawFeatured();
  resetFeaturedTimer();
}

function pressFeatured() {
  if (catalog.length === 0 || startupBusy || downloading !== null) return;
  const game = catalog[featuredIndex];
  if (!game) return;
  if (game.installed && !game.update) play(game.id);
  else install(game.id);
}

// ---------------------------------------------------------------------------
// Game actions

async function play(id) {
  try {
    const answer = await window.velmora.play(id);
    const ok = !!(answer && answer.ok === true);
    notify(answer && answer.message !== undefined ? String(answer.message) : '',
      ok ? 'success' : 'error');
    refresh();
  } catch (error) {
    notify('Não foi possível abrir o jogo. Confira se o pacote foi extraído completamente.',
      'error');
  }
  if (downloading === 'launcher') {
    downloading = null;
    progress = null;
    updateGlobalProgress();
    draw();
  }
}

async function install(id) {
  if (downloading !== null || startupBusy) return;
  downloading = id;
  progress = null;
  draw();
  try {
    const version = await window.velmora.install(id);
    notify('Jogo instalado: versão ' + version + '.', 'success');
  } catch (error) {
    notify(errorText(error), 'error');
  }
  downloading = null;
  progress = null;
  updateGlobalProgress();
  refresh();
}

// ---------------------------------------------------------------------------
// Notice

function notify(message, kind) {
  const notice = $('notice');
  if (!notice) return;
  kind = kind || 'info';
  notice.className = '';
  notice.replaceChildren();
  const icon = document.createElement('span');
  icon.className = 'toast-icon';
  if (kind === 'success') {
    icon.textContent = '✓';
    notice.classList.add('toast-success');
  } else if (kind === 'error') {
    icon.textContent = '✕';
    notice.classList.add('toast-error');
  } else {
    icon.textContent = 'ℹ';
    notice.classList.add('toast-info');
  }
  const text = document.createElement('span');
  text.textContent = message;
  notice.append(icon, text);
  // A newer notice replaces the shown one at once; restart its entrance.
  notice.style.animation = 'none';
  void notice.offsetWidth;
  notice.style.animation = '';
  notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    noticeTimer = null;
    notice.hidden = true;
  }, NOTICE_MS);
}

// ---------------------------------------------------------------------------
// Progress

function updateGlobalProgress(payload) {
  const panel = $('global-progress');
  if (!panel) return;
  const activity = $('activity-indicator');
  if (!payload || Number(payload.percent) >= 100) {
    setShown(panel, false);
    setShown(activity, false);
    return;
  }
  setShown(panel, true);
  setShown(activity, true);
  const installing = payload.phase === 'install';
  setText($('activity-text'), installing ? 'Instalando…' : 'Baixando…');

  const percent = Math.min(100, Math.max(0, Number(payload.percent) || 0));
  const fill = $('progress-fill');
  if (fill) fill.style.width = percent + '%';
  setText($('progress-percent'), Math.round(percent) + '%');

  let label;
  if (payload.id === 'launcher') {
    label = installing ? 'Instalando launcher…' : 'Atualizando launcher…';
  } else {
    const game = entryById(payload.id);
    label = (game ? game.name : String(payload.id)) +
      (installing ? ' · Instalando…' : ' · Baixando…');
  }
  setText($('progress-label'), label);

  if (payload.received && payload.total) {
    setText($('progress-size'),
      megabytes(payload.received) + ' / ' + megabytes(payload.total) + ' MB');
  }
}

function onProgressPayload(payload) {
  progress = payload;
  updateGlobalProgress(payload);
  if (payload && payload.id === 'launcher') {
    downloading = 'launcher';
    draw();
    let text;
    if (payload.phase === 'install') text = 'Instalando launcher…';
    else if (payload.phase === 'ready') text = 'Reiniciando launcher…';
    else {
      text = 'Baixando launcher: ' + payload.percent + '%';
      if (payload.received) {
        text += ' (' + megabytes(payload.received) + ' / ' + megabytes(payload.total) + ' MB)';
      }
    }
    setText($('update-status'), text);
  } else {
    // The installing game's card shows how far its download has come.
    draw();
  }
  if (payload && payload.phase === 'ready') {
    setTimeout(() => updateGlobalProgress(), READY_HIDE_MS);
  }
}

// ---------------------------------------------------------------------------
// Updates

function updates(result) {
  setText($('update-status'), result.update
    ? 'Nova versão do launcher: ' + result.latestVersion
    : 'Launcher atualizado · v' + result.version);
  setShown($('update-launcher'), result.update === true);
  refresh();
}

async function checkUpdates() {
  const button = $('check-updates');
  button.disabled = true;
  setText($('update-status'), 'Verificando atualizações…');
  try {
    const result = await window.velmora.check();
    updates(result);
    notify('Verificação concluída.', 'success');
  } catch (error) {
    setText($('update-status'),
      'Não foi possível verificar. Confira sua internet e tente novamente.');
    notify('Falha ao verificar atualizações.', 'error');
  }
  button.disabled = false;
}

function leaveLauncherUpdate() {
  downloading = null;
  progress = null;
  updateGlobalProgress();
  draw();
  $('update-launcher').disabled = false;
}

async function updateLauncher() {
  if (downloading !== null || startupBusy) return;
  const button = $('update-launcher');
  downloading = 'launcher';
  draw();
  button.disabled = true;
  let answer;
  try {
    answer = await window.velmora.updateLauncher();
  } catch (error) {
    notify(errorText(error), 'error');
    leaveLauncherUpdate();
    return;
  }
  if (answer === true) {
    // A launcher that installs itself restarts and reloads this page.
    notify('Atualização pronta. Reiniciando o launcher…', 'success');
    return;
  }
  // This launcher does not replace itself: the answer starts nothing, so the
  // page must not keep waiting for a restart that never comes.
  notify('Nenhuma atualização do launcher foi iniciada. Continue usando a versão atual.');
  leaveLauncherUpdate();
}

function launcherUpdateState(state) {
  startupBusy = false;
  if (downloading === 'launcher') {
    downloading = null;
    progress = null;
  }
  if (!state || typeof state.message !== 'string') throw new Error('estado inválido');
  setText($('update-status'), state.message);
  $('check-updates').disabled = false;
  const button = $('update-launcher');
  button.disabled = false;
  setShown(button, false);
  draw();
}

function applyFallbackState() {
  launcherUpdateState({ message: 'A versão instalada continua disponível.' });
}

// ---------------------------------------------------------------------------
// Storage

async function renderStorage() {
  const games = catalog.slice();
  let sizes;
  try {
    sizes = await Promise.all([window.velmora.gameStorage('cache')].concat(
      games.map((game) => (game.installed ? window.velmora.gameStorage(game.id) : 0))));
  } catch (error) {
    notify('Não foi possível calcular o armazenamento.');
    return;
  }
  const cache = Number(sizes[0]) || 0;
  let total = 0;
  const rows = games.map((game, index) => {
    const size = Number(sizes[index + 1]) || 0;
    total += size;
    const row = document.createElement('div');
    row.className = 'storage-row';
    const info = document.createElement('div');
    info.className = 'storage-info';
    const img = document.createElement('img');
    img.src = coverOf(game.id);
    img.alt = '';
    const name = document.createElement('h4');
    name.textContent = game.name;
    const note = document.createElement('small');
    if (game.installed) note.textContent = size > 0 ? megabytes(size) + ' MB' : 'Instalado';
    else note.textContent = 'Não instalado';
    info.append(img, name, note);
    const actions = document.createElement('div');
    actions.className = 'storage-actions';
    if (game.installed) {
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'secondary danger-btn';
      remove.textContent = 'Desinstalar';
      remove.disabled = !!game.running || downloading !== null;
      remove.addEventListener('click', () => uninstallGame(game));
      actions.append(remove);
    }
    row.append(info, actions);
    return row;
  });
  $('storage-list').replaceChildren(...rows);
  setText($('storage-games-size'), megabytes(total) + ' MB');
  setText($('storage-cache-size'), megabytes(cache) + ' MB');
}

async function uninstallGame(game) {
  try {
    await window.velmora.uninstall(game.id);
  } catch (error) {
    notify(errorText(error), 'error');
    return;
  }
  notify(game.name + ' desinstalado com sucesso.', 'success');
  // The rows are built from the list, so it is read again first.
  await refresh();
  await renderStorage();
}

async function cleanCache() {
  const button = $('btn-clean-cache');
  button.disabled = true;
  const label = button.textContent;
  button.textContent = 'Limpando…';
  try {
    const freed = await window.velmora.cleanCache();
    notify('Cache limpo com sucesso! ' + megabytes(freed) + ' MB liberados.', 'success');
    await renderStorage();
  } catch (error) {
    notify(errorText(error), 'error');
  }
  button.textContent = label;
  button.disabled = false;
}

// ---------------------------------------------------------------------------
// Streamer

function cleanStreamerName(text) {
  const trimmed = String(text).trim();
  return trimmed.startsWith('@') ? trimmed.slice(1) : trimmed;
}

async function loadStreamer() {
  let name;
  try {
    name = await window.velmora.getStreamer();
  } catch (error) {
    return;
  }
  $('streamer-input').value = typeof name === 'string' ? name : '';
  updateGamerProfile();
}

let saveLabel = null; // the save button's own text, taken at the first save
let saveRestoreTimer = null;

async function saveStreamerUser() {
  const input = $('streamer-input');
  const button = $('save-streamer');
  const value = cleanStreamerName(input.value);
  button.disabled = true;
  // "Enter" may start a save while another still shows on the button; the
  // text to come back is the button's own, not "Salvando…" or "✓ Salvo", so
  // it is taken once, while the button is at rest.
  if (saveLabel === null) saveLabel = button.textContent;
  clearTimeout(saveRestoreTimer);
  button.textContent = 'Salvando…';
  const restore = () => {
    button.textContent = saveLabel;
    button.disabled = false;
  };
  let answer;
  try {
    answer = await window.velmora.setStreamer(value);
  } catch (error) {
    notify('Erro ao salvar perfil.', 'error');
    restore();
    return;
  }
  const username = answer && typeof answer.username === 'string' ? answer.username : '';
  notify(username ? 'Perfil da Live configurado: @' + username : 'Perfil da Live limpo.',
    'success');
  input.value = username;
  updateGamerProfile();
  button.textContent = '✓ Salvo';
  // Of two saves that overlap, the later one's timer brings the label back.
  clearTimeout(saveRestoreTimer);
  saveRestoreTimer = setTimeout(restore, SAVED_LABEL_MS);
}

function updateGamerProfile() {
  const input = $('streamer-input');
  const user = cleanStreamerName(input ? input.value : '');
  setText($('profile-streamer-name'), user ? '@' + user : 'Streamer');
  setShown($('streamer-sync-badge'), user !== '');

  let dotClass;
  let text;
  let indicator;
  const playing = catalog.find((game) => game.running);
  if (playing) {
    dotClass = 'dot-running';
    text = ' Jogando: ' + playing.name;
    indicator = 'indicator-running';
  } else if (user) {
    dotClass = 'dot-ready';
    text = ' Perfil Vinculado';
    indicator = 'indicator-ready';
  } else {
    dotClass = 'dot-offline';
    text = ' Não configurado';
    indicator = 'indicator-offline';
  }
  const badge = $('profile-streamer-badge');
  if (badge) {
    const first = badge.firstChild;
    const same = badge.childNodes.length === 2 && first.nodeType === Node.ELEMENT_NODE &&
      first.className === dotClass && badge.lastChild.textContent === text;
    if (!same) {
      const dot = document.createElement('span');
      dot.className = dotClass;
      badge.replaceChildren(dot, document.createTextNode(text));
    }
  }
  const light = $('profile-online-indicator');
  if (light && light.className !== 'online-indicator ' + indicator) {
    light.className = 'online-indicator ' + indicator;
  }
}

// ---------------------------------------------------------------------------
// Guide and manual

async function downloadGuide() {
  const button = $('download-guide');
  button.disabled = true;
  const label = button.textContent;
  button.textContent = 'Salvando…';
  try {
    const answer = await window.velmora.downloadGuide();
    if (answer && answer.saved === true) notify('Guia salvo na pasta escolhida.', 'success');
  } catch (error) {
    notify('Não foi possível salvar o guia. Tente outra pasta.', 'error');
  }
  button.textContent = label;
  button.disabled = false;
}

function toggleGuide() {
  const sections = Array.from(document.querySelectorAll('.guide-section'));
  const open = sections.some((section) => !section.open);
  sections.forEach((section) => {
    section.open = open;
  });
  $('expand-guide').textContent = open ? 'Fechar todos' : 'Abrir todos';
}

function openManual() {
  window.velmora.help().catch(() => notify('Consulte LEIA-ME.txt na pasta do programa.'));
}

// ---------------------------------------------------------------------------
// Views

const VIEWS = {
  library: ['BIBLIOTECA', 'Seus jogos. Sua live.'],
  storage: ['ARMAZENAMENTO', 'Espaço em disco e cache'],
  restrictions: ['RESTRIÇÕES', 'Cuidados para sua live'],
  about: ['SOBRE E AJUDA', 'Sobre a Velmora']
};

function chooseView(button) {
  const view = button.dataset.view;
  document.querySelectorAll('nav button[data-view]').forEach((other) => {
    other.classList.toggle('selected', other === button);
  });
  document.querySelectorAll('main > section').forEach((section) => {
    if (Object.hasOwn(VIEWS, section.id)) section.hidden = section.id !== view;
  });
  const words = VIEWS[view];
  if (words) {
    setText(document.querySelector('main > header .eyebrow'), 'VELMORA GAMES / ' + words[0]);
    setText(document.querySelector('main > header h1'), words[1]);
  }
  setShown(document.querySelector('label.search'), view === 'library');
  if (view === 'storage') renderStorage();
  resetFeaturedTimer();
}

// ---------------------------------------------------------------------------
// Work at load

function on(target, event, handler) {
  if (target) target.addEventListener(event, handler);
}

function wireLibrary() {
  on($('search'), 'input', draw);
  document.querySelectorAll('.filter-tab').forEach((tab) => {
    tab.addEventListener('click', () => {
      document.querySelectorAll('.filter-tab').forEach((other) => {
        other.classList.toggle('selected', other === tab);
      });
      activeFilter = tab.dataset.filter;
      draw();
    });
  });

  const carousel = $('featured-carousel');
  on($('featured'), 'click', pressFeatured);
  on($('featured-prev'), 'click', () => selectFeatured(featuredIndex - 1));
  on($('featured-next'), 'click', () => selectFeatured(featuredIndex + 1));
  on($('featured-pause'), 'click', () => {
    featuredPaused = !featuredPaused;
    drawFeatured();
    resetFeaturedTimer();
  });
  on(carousel, 'pointerenter', () => {
    featuredHovered = true;
    resetFeaturedTimer();
  });
  on(carousel, 'pointerleave', () => {
    featuredHovered = false;
    resetFeaturedTimer();
  });
  on(carousel, 'focusin', () => {
    featuredFocused = true;
    resetFeaturedTimer();
  });
  on(carousel, 'focusout', (event) => {
    if (event.relatedTarget && carousel.contains(event.relatedTarget)) return;
    featuredFocused = false;
    resetFeaturedTimer();
  });
  on(carousel, 'keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const dots = $('featured-dots');
    const fromDots = !!dots && dots.contains(event.target);
    selectFeatured(featuredIndex + (event.key === 'ArrowLeft' ? -1 : 1));
    if (fromDots && dots.children[featuredIndex]) dots.children[featuredIndex].focus();
  });
  document.addEventListener('visibilitychange', resetFeaturedTimer);
}

wireLibrary();
document.querySelectorAll('nav button[data-view]').forEach((button) => {
  button.addEventListener('click', () => chooseView(button));
});
document.querySelectorAll('.manual').forEach((button) => {
  button.addEventListener('click', openManual);
});
on($('check-updates'), 'click', checkUpdates);
on($('update-launcher'), 'click', updateLauncher);

window.velmora.onProgress(onProgressPayload);
window.velmora.onUpdates(updates);
window.velmora.onUpdateStatus((text) => setText($('update-status'), String(text)));

window.velmora.launcherUpdateState().then(launcherUpdateState).catch(applyFallbackState);

on($('save-streamer'), 'click', saveStreamerUser);
on($('streamer-input'), 'keydown', (event) => {
  if (event.key === 'Enter') saveStreamerUser();
});
on($('btn-clean-cache'), 'click', cleanCache);
on($('download-guide'), 'click', downloadGuide);
on($('expand-guide'), 'click', toggleGuide);

window.velmora.onChange(refresh);

refresh();
loadStreamer();

on($('clear-filters'), 'click', () => {
  const search = $('search');
  if (search) search.value = '';
  activeFilter = 'all';
  document.querySelectorAll('.filter-tab').forEach((tab) => {
    tab.classList.toggle('selected', tab.dataset.filter === 'all');
  });
  draw();
});
