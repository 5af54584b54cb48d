"""The launcher's page in the real window: the markup as served from the asset
table, its scripts and style sheet, the bridge talking to the real back end,
events of the start-up catalog check reaching the page's callbacks, the
page's own content-security policy, the served files, and the four views.

  page_test.py --driver WebKitWebDriver --binary LAUNCHER
               [--release-binary LAUNCHER_FOR_TEST_SERVICE --release-key KEY.pem
                --release-state STATE --release-tools TOOLS] [--screenshots DIR]

--release-binary: a build of the launcher whose release settings name the
test release service (tools/release_service) reached through a proxy, its
catalog key KEY.pem and the certificate the service writes into STATE.
"""

import argparse
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import held_proxy  # noqa: E402
import release_service_process  # noqa: E402
import webdriver  # noqa: E402

ARGS = None

TITLES = ["Zerlin Ostrune", "Movask Prell", "Talvero Gundar", "Kestrom Vailen", "Brunvik Odarel",
          "Jolpen Trask", "Sarnith Melor", "Dreval Pontrin", "Quintor Laskev", "Wimbel Rusk",
          "Fostrel Nimadu"]
IDS = ["zerlin", "movask", "talvero", "kestrom", "brunvik", "jolpen", "sarnith", "dreval",
       "quintor", "wimbel", "fostrel"]
MEMBERS = ["catalog", "play", "downloadGuide", "help", "check", "install", "updateLauncher",
           "launcherUpdateState", "getStreamer", "setStreamer", "gameStorage", "cleanCache",
           "uninstall", "onProgress", "onUpdates", "onUpdateStatus", "onChange"]
POLICY = ("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data:; connect-src 'self';")
STATE = {"phase": "idle", "message": "Launcher atualizado \u00b7 v1.15.0", "available": False}
OFFLINE = ("Sem conex\u00e3o com o servidor de atualiza\u00e7\u00f5es. "
           "Os jogos instalados continuam dispon\u00edveis.")
GUIDE_TITLES = [
    "Uma transmiss\u00e3o que acontece de verdade", "Entrada pelo chat, com informa\u00e7\u00e3o clara",
    "Explique a partida sem repetir pedidos", "Som, narra\u00e7\u00e3o e grava\u00e7\u00f5es",
    "Organize a cena no LIVE Studio ou OBS", "Presentes: efeitos claros e eventos reais",
    "Simula\u00e7\u00e3o fica no teste", "M\u00fasica, imagens e direitos de uso",
    "Automa\u00e7\u00e3o da partida e autenticidade", "Modere o que aparece na tela",
    "Ritmo e variedade nos cinco jogos", "Confira antes de apertar \u201cTransmitir\u201d",
    "Se chegar uma restri\u00e7\u00e3o", "Revis\u00e3o r\u00e1pida para cada transmiss\u00e3o"]
VIEWS = [("library", "BIBLIOTECA", "Seus jogos. Sua live."),
         ("storage", "ARMAZENAMENTO", "Espa\u00e7o em disco e cache"),
         ("restrictions", "RESTRI\u00c7\u00d5ES", "Cuidados para sua live"),
         ("about", "SOBRE E AJUDA", "Sobre a Velmora")]


def squeeze(text):
    """Runs of HTML white space as one blank; a no-break space stays."""
    return re.sub(r"[ \t\r\n]+", " ", text).strip()


def launcher_session(binary, proxy):
    return webdriver.Session(ARGS.driver, binary, extra_env=webdriver.through_proxy(proxy.url))


# Reads the page as the host serves it, parsed but not run, and describes
# every element that a selector matches.
DESCRIBE = """
var selectors = arguments[0], done = arguments[arguments.length - 1];
function describe(e) {
  var attrs = {};
  Array.from(e.attributes).forEach(function (a) { attrs[a.name] = a.value; });
  return {tag: e.tagName.toLowerCase(), text: e.textContent, html: e.innerHTML, attrs: attrs,
          children: Array.from(e.children).map(function (c) {
            return c.tagName.toLowerCase() + (c.id ? '#' + c.id : '') +
                   (c.getAttribute('class') ? '.' + c.getAttribute('class').split(' ').join('.') : '');
          })};
}
fetch('index.html').then(function (r) { return r.text(); }).then(function (text) {
  var doc = new DOMParser().parseFromString(text, 'text/html');
  var out = {doctype: doc.doctype && doc.doctype.name, found: {}};
  selectors.forEach(function (s) {
    out.found[s] = Array.from(doc.querySelectorAll(s)).map(describe);
  });
  out.handlers = Array.from(doc.querySelectorAll('*')).filter(function (e) {
    return Array.from(e.attributes).some(function (a) { return /^on/i.test(a.name); });
  }).length;
  done(out);
}, function (e) { done({error: String(e)}); });
"""

# Runs a command of window.velmora; ["ok", value] or ["err", kind, value].
CALL = """
var done = arguments[arguments.length - 1];
var member = arguments[0], args = arguments[1] || [];
window.velmora[member].apply(null, args).then(function (v) { done(['ok', v]); }, function (e) {
  done(['err', typeof e, typeof e === 'string' ? e : String(e && e.message)]);
});
"""


class OneLauncher(unittest.TestCase):
    """One launcher for the class; the proxy refuses its start-up check."""

    @classmethod
    def setUpClass(cls):
        cls.proxy = held_proxy.HeldProxy()
        cls.proxy.release()
        cls.session = launcher_session(ARGS.binary, cls.proxy)
        cls.session.wait_for_page()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.proxy.close()


class Markup(OneLauncher):
    """Every element, id, class, attribute and text the page is made of."""

    def query(self, *selectors):
        page = self.session.execute_async(DESCRIBE, list(selectors))
        self.assertNotIn("error", page)
        return page

    def one(self, selector):
        found = self.query(selector)["found"][selector]
        self.assertEqual(len(found), 1, selector)
        return found[0]

    def check(self, selector, text=None, **attrs):
        node = self.one(selector)
        if text is not None:
            self.assertEqual(squeeze(node["text"]), text, selector)
        for name, value in attrs.items():
            name = name.rstrip("_").replace("_", "-")
            if value is None:
                self.assertNotIn(name, node["attrs"], selector)
            else:
                self.assertEqual(node["attrs"].get(name), value, "%s [%s]" % (selector, name))
        return node

    def test_head_holds_the_policy_title_icon_and_style_sheet_in_order(self):
        page = self.query("head > *", "html")
        self.assertEqual(page["doctype"], "html")
        self.assertEqual(page["found"]["html"][0]["attrs"], {"lang": "pt-BR"})
        head = [(n["tag"], n["attrs"], squeeze(n["text"])) for n in page["found"]["head > *"]]
        self.assertEqual(head, [
            ("meta", {"charset": "utf-8"}, ""),
            ("meta", {"name": "viewport", "content": "width=device-width, initial-scale=1"}, ""),
            ("meta", {"http-equiv": "Content-Security-Policy", "content": POLICY}, ""),
            ("title", {}, "Velmora Games"),
            ("link", {"rel": "icon", "href": "app.ico"}, ""),
            ("link", {"rel": "stylesheet", "href": "style.css"}, ""),
        ])

    def test_body_is_the_sidebar_the_main_column_and_the_two_scripts(self):
        page = self.query("body > *", "script")
        body = [(n["tag"], n["attrs"]) for n in page["found"]["body > *"]]
        self.assertEqual(body, [("aside", {}), ("main", {}), ("script", {"src": "bridge.js"}),
                                ("script", {"src": "renderer.js"})])
        self.assertEqual([n["text"] for n in page["found"]["script"]], ["", ""])
        self.assertEqual(page["handlers"], 0)

    def test_sidebar(self):
        self.assertEqual(self.one("aside")["children"],
                         ["div.brand", "nav", "div.gamer-card"])
        self.check("aside .brand > img.brand-logo", src="logo-velmora.png", alt="Logo Velmora")
        brand = self.one("aside .brand > .brand-name")
        self.assertEqual(brand["html"], "VELMORA<span>GAMES</span>")

        nav = self.one("aside > nav")
        self.assertEqual(nav["children"], ["div.nav-heading", "button.selected", "div.nav-heading",
                                           "button", "button", "button"])
        headings = self.query("nav > .nav-heading")["found"]["nav > .nav-heading"]
        self.assertEqual([squeeze(h["text"]) for h in headings],
                         ["PRINCIPAL", "SISTEMA & TRANSMISS\u00c3O"])
        buttons = self.query("nav > button")["found"]["nav > button"]
        self.assertEqual([(b["attrs"].get("data-view"), squeeze(b["text"])) for b in buttons], [
            ("library", "\u25a6 \u00a0 Biblioteca 8"),
            ("storage", "\u26c1 \u00a0 Armazenamento"),
            ("restrictions", "\u25a4 \u00a0 Restri\u00e7\u00f5es"),
            ("about", "\u24d8 \u00a0 Sobre e ajuda"),
        ])
        self.check("nav > button[data-view=library] > i", "8")

        self.check("aside > .gamer-card",
                   title="Conta TikTok vinculada para coment\u00e1rios e presentes nos jogos")
        self.check(".gamer-card > .gamer-avatar > img", src="logo-velmora.png", alt="Avatar")
        self.check(".gamer-avatar > #profile-online-indicator", "",
                   **{"class": "online-indicator indicator-ready"})
        self.check(".gamer-card > .gamer-info > #profile-streamer-name", "Streamer",
                   **{"class": "gamer-name"})
        self.check(".gamer-info > #profile-streamer-badge", "\u2713 Perfil Vinculado",
                   **{"class": "gamer-badge"})

    def test_main_column_in_document_order(self):
        self.assertEqual(self.one("main")["children"], [
            "header", "div#global-progress.global-progress", "section#library", "section#storage",
            "section#restrictions", "section#about", "div#notice"])
        self.check("main > #notice", "", role="status", hidden="")
        self.assertEqual(self.one("#notice")["children"], [])

    def test_header(self):
        self.check("header .eyebrow", "VELMORA GAMES / BIBLIOTECA")
        self.check("header h1", "Seus jogos. Sua live.")
        controls = self.one("header > .header-controls")
        self.assertEqual(controls["children"], ["div#activity-indicator.activity-indicator",
                                                "div.streamer-box", "label.search"])
        self.check("#activity-indicator", hidden="")
        self.check("#activity-indicator > .activity-dot", "")
        self.check("#activity-indicator > #activity-text", "Processando\u2026")
        self.check(".streamer-box", title="Vincule seu @ do TikTok para coment\u00e1rios e "
                                          "presentes autom\u00e1ticos nos jogos")
        self.assertEqual(self.one(".streamer-box")["children"], [
            "span.tiktok-badge", "span.at-sign", "input#streamer-input", "button#save-streamer.btn-streamer-save",
            "span#streamer-sync-badge.streamer-sync-badge"])
        self.check(".tiktok-badge", "\u266b TIKTOK")
        self.check(".tiktok-badge > .tiktok-icon", "\u266b")
        self.check(".at-sign", "@")
        self.check("#streamer-input", placeholder="seu_usuario_tiktok", spellcheck="false",
                   autocomplete="off", maxlength="32")
        self.check("#save-streamer", "Salvar", title="Salvar perfil", type="button")
        self.check("#streamer-sync-badge", "\u2713 Vinculado", hidden="")
        self.check("label.search", "\u2315")
        self.check("label.search > #search", placeholder="Buscar um jogo",
                   aria_label="Buscar um jogo")

    def test_progress_panel(self):
        self.check("#global-progress", hidden="")
        self.assertEqual(self.one("#global-progress")["children"],
                         ["div.progress-header", "div.progress-bar", "div.progress-details"])
        self.check(".progress-header > #progress-label", "Baixando\u2026")
        self.check(".progress-header > #progress-percent", "0%")
        self.check(".progress-bar > #progress-fill", "", **{"class": "progress-fill"})
        self.check(".progress-details > #progress-size", "0 / 0 MB")
        self.check(".progress-details > #progress-speed", "")

    def test_library_view_carousel(self):
        self.check("main > section#library", hidden=None)
        self.check("#featured-carousel", role="region", aria_roledescription="carrossel",
                   aria_label="Jogos em destaque", tabindex="0", **{"class": "hero"})
        self.assertEqual(self.one("#featured-carousel")["children"],
                         ["div.hero-glow", "div.hero-copy", "div.hero-art"])
        self.check(".hero-glow", "")
        self.assertEqual(self.one(".hero-copy")["children"], [
            "div.hero-tags", "h2#featured-title", "p#featured-description", "div.hero-actions",
            "div.hero-controls"])
        self.check(".hero-tags > .pill", "\u2726 DESTAQUE DA BIBLIOTECA")
        self.check(".hero-tags > .hero-subtag", "JOGO INTERATIVO")
        self.check("#featured-title", "Zerlin Ostrune")
        description = squeeze(self.one("#featured-description")["text"])
        self.assertTrue(50 <= len(description) <= 81, description)
        self.check(".hero-actions > #featured", "\u25b6 Jogar Zerlin Ostrune",
                   **{"class": "primary btn-hero-play"})
        self.assertEqual(self.one(".hero-controls")["children"], [
            "button#featured-prev.hero-arrow", "div.hero-counter-box", "div#featured-dots.hero-dots",
            "button#featured-next.hero-arrow", "button#featured-pause.hero-pause"])
        self.check("#featured-prev", type="button", aria_label="Jogo anterior")
        self.check("#featured-next", type="button", aria_label="Pr\u00f3ximo jogo")
        self.check("#featured-prev svg", viewBox="0 0 24 24")
        self.check("#featured-prev svg polyline", points="15 18 9 12 15 6")
        self.check("#featured-next svg", viewBox="0 0 24 24")
        self.check("#featured-next svg polyline", points="9 18 15 12 9 6")
        self.check(".hero-counter-box", "01/08", title="Posi\u00e7\u00e3o no cat\u00e1logo")
        self.assertEqual(self.one(".hero-counter-box")["children"], [
            "span#hero-current-idx", "span.hero-counter-slash", "span#hero-total-count"])
        self.check("#hero-current-idx", "01")
        self.check("#hero-total-count", "08")
        self.check("#featured-dots", "", role="group", aria_label="Escolher jogo em destaque")
        self.assertEqual(self.one("#featured-dots")["children"], [])
        self.check("#featured-pause", aria_label="Pausar troca autom\u00e1tica", aria_pressed="false")
        self.assertEqual(self.one("#featured-pause")["children"], ["svg.icon-pause", "svg.icon-play"])
        bars = self.query(".icon-pause rect")["found"][".icon-pause rect"]
        self.assertEqual([{k: b["attrs"][k] for k in ("x", "y", "width", "height", "rx")} for b in bars],
                         [{"x": "6", "y": "5", "width": "4", "height": "14", "rx": "1"},
                          {"x": "14", "y": "5", "width": "4", "height": "14", "rx": "1"}])
        self.check(".icon-play polygon", points="6 4 20 12 6 20")
        self.check(".hero-art > #featured-cover", src="covers/zerlin.png", alt="Zerlin Ostrune")

    def test_library_view_updates_bar_tabs_cards_and_empty_state(self):
        self.assertEqual(self.one("#library")["children"], [
            "div#featured-carousel.hero", "div.updates-bar", "div.section-title", "div#cards.cards",
            "div#empty.empty-state"])
        self.assertEqual(self.one(".updates-bar")["children"], [
            "span.status-pulse-dot", "span#update-status", "button#check-updates.secondary",
            "button#update-launcher.primary"])
        self.check("#update-status", "Verificando atualiza\u00e7\u00f5es\u2026")
        self.check("#check-updates", "Verificar atualiza\u00e7\u00f5es", hidden=None)
        self.check("#update-launcher", "Atualizar launcher", hidden="")
        self.check("#library .section-heading-group > h2", "Sua biblioteca")
        self.check("#library .section-heading-group > .catalog-count-label",
                   "11 jogos dispon\u00edveis \u00b7 Windows")
        tabs = self.query(".filter-tabs > button")["found"][".filter-tabs > button"]
        self.assertEqual([(t["attrs"]["class"], t["attrs"]["data-filter"], t["attrs"]["type"],
                           squeeze(t["text"])) for t in tabs], [
            ("filter-tab selected", "all", "button", "Todos 8"),
            ("filter-tab", "installed", "button", "Instalados 0"),
            ("filter-tab", "update", "button", "Atualiza\u00e7\u00f5es 0"),
            ("filter-tab", "running", "button", "Em execu\u00e7\u00e3o 0")])
        for tab, count_id in zip(("all", "installed", "update", "running"),
                                 ("count-all", "count-installed", "count-update", "count-running")):
            self.check(".filter-tab[data-filter=%s] > i#%s" % (tab, count_id))
        self.check("#cards", "")
        self.check("#empty", hidden="")
        self.check("#empty > .empty-icon", "\u2315")
        self.check("#empty > h3", "Nenhum jogo nesta categoria")
        self.check("#empty > #empty-desc",
                   "N\u00e3o encontramos jogos correspondentes a este filtro ou termo de busca.")
        self.check("#empty > #clear-filters", "Ver todos os jogos", type="button",
                   **{"class": "secondary"})

    def test_storage_view(self):
        self.check("main > section#storage", hidden="")
        self.assertEqual(self.one("#storage")["children"], ["div.panel.storage-panel"])
        self.assertEqual(self.one(".storage-panel")["children"], [
            "div.eyebrow", "h2", "p", "div.storage-summary", "div.section-title.storage-title",
            "div#storage-list.storage-list"])
        self.check(".storage-panel > .eyebrow", "GERENCIAMENTO DE DISCO")
        self.check(".storage-panel > h2", "Armazenamento e Cache")
        self.check(".storage-panel > p", "Acompanhe o espa\u00e7o ocupado pelos jogos no seu "
                   "computador e fa\u00e7a a limpeza de arquivos tempor\u00e1rios de "
                   "atualiza\u00e7\u00e3o quando desejar.")
        cards = self.query(".storage-summary > .storage-card")["found"][".storage-summary > .storage-card"]
        self.assertEqual([c["children"] for c in cards], [
            ["span.pill", "h3#storage-games-size", "p"],
            ["span.pill", "h3#storage-cache-size", "p", "button#btn-clean-cache.secondary.clean-cache-btn"]])
        self.assertEqual([squeeze(c["text"]) for c in cards], [
            "JOGOS INSTALADOS Calculando\u2026 Espa\u00e7o total ocupado pelos jogos instalados.",
            "CACHE DE DOWNLOADS Calculando\u2026 Arquivos tempor\u00e1rios e pacotes de "
            "atualiza\u00e7\u00e3o. Limpar cache de downloads"])
        self.check(".storage-title > h2", "Espa\u00e7o por jogo")
        self.check(".storage-title", "Espa\u00e7o por jogo Gerenciamento de instala\u00e7\u00e3o")
        self.check("#storage-list", "")

    def test_restrictions_view_and_its_guide(self):
        self.check("main > section#restrictions", hidden="")
        self.assertEqual(self.one("#restrictions")["children"], [
            "div.restrictions-head", "p.guide-note", "div.guide-toolbar", "div.guide-sections",
            "p.guide-note"])
        self.check(".restrictions-head", "VELMORA / TRANSMISS\u00c3O RESPONS\u00c1VEL Restri\u00e7\u00f5es "
                   "Cuidados para suas lives com jogos interativos. \u2193 Baixar guia em PDF")
        self.check(".restrictions-head .eyebrow", "VELMORA / TRANSMISS\u00c3O RESPONS\u00c1VEL")
        self.check(".restrictions-head h2", "Restri\u00e7\u00f5es")
        self.check(".restrictions-head > #download-guide", "\u2193 Baixar guia em PDF",
                   **{"class": "primary"})
        notes = self.query("#restrictions > .guide-note")["found"]["#restrictions > .guide-note"]
        self.assertEqual(squeeze(notes[0]["text"]),
                         "Este guia \u00e9 orientativo e n\u00e3o garante aus\u00eancia de "
                         "restri\u00e7\u00f5es. Consulte as pol\u00edticas atuais da plataforma e "
                         "os avisos da sua conta.")
        lines = [squeeze(re.sub(r"<[^>]+>", "", part)) for part in notes[1]["html"].split("<br>")]
        self.assertEqual(len(lines), 2)
        self.assertEqual(lines[0], " \u00b7 ".join(TITLES))
        self.assertIn("Velmora", lines[1])
        self.assertIn("edi\u00e7\u00e3o atualizada", lines[1])
        self.check(".guide-toolbar > h3", "Guia para os nossos 11 jogos")
        self.check(".guide-toolbar > #expand-guide", "Abrir todos", **{"class": "secondary"})

        sections = self.query(".guide-sections > details.guide-section", ".guide-section > summary",
                              ".guide-section > .guide-body")["found"]
        self.assertEqual(len(sections[".guide-sections > details.guide-section"]), 14)
        for section in sections[".guide-sections > details.guide-section"]:
            self.assertNotIn("open", section["attrs"])
        summaries = sections[".guide-section > summary"]
        self.assertEqual([s["children"] for s in summaries], [["span.guide-number", "span.guide-title"]] * 14)
        self.assertEqual([squeeze(s["text"]) for s in summaries],
                         ["%d %s" % (n, title) for n, title in enumerate(GUIDE_TITLES, 1)])
        bodies = sections[".guide-section > .guide-body"]
        for number, body in enumerate(bodies, 1):
            self.assertIn(len(body["children"]), (2, 3), "section %d" % number)
            self.assertTrue(all(c == "p" for c in body["children"]), "section %d" % number)
        # Section 11 gives one line to each of the first five games.
        rhythm = self.query(".guide-section:nth-child(11) .guide-body > p")["found"]
        lines = rhythm[".guide-section:nth-child(11) .guide-body > p"][1]["html"].split("<br>")
        self.assertEqual([squeeze(re.sub(r"<[^>]+>", "", l)).split(":")[0] for l in lines], TITLES[:5])

    def test_about_view(self):
        self.check("main > section#about", hidden="")
        self.assertEqual(self.one("#about")["children"], ["div.panel"])
        self.assertEqual(self.one("#about > .panel")["children"], [
            "div.eyebrow", "h2", "p.about-credit", "p", "p", "button.secondary.manual", "small.credits"])
        self.check("#about .eyebrow", "FEITO PARA A SUA LIVE")
        self.check("#about h2", "Velmora Games")
        self.assertIn("Velmora", squeeze(self.one("#about .about-credit")["text"]))
        paragraphs = self.query("#about .panel > p")["found"]["#about .panel > p"]
        self.assertEqual(squeeze(paragraphs[1]["text"]),
                         "Biblioteca com " + ", ".join(TITLES[:-1]) + " e " + TITLES[-1] +
                         ". Cada jogo mant\u00e9m seu painel e configura\u00e7\u00f5es.")
        self.assertEqual(squeeze(paragraphs[2]["text"]),
                         "Para transmitir, capture a janela do jogo no TikTok LIVE Studio. "
                         "Fechar este launcher mant\u00e9m os jogos abertos.")
        self.check("#about button.manual", "Abrir manual do usu\u00e1rio", type="button")
        self.check("#about small.credits",
                   "Arte e recursos reaproveitados das refer\u00eancias fornecidas.")

    def test_every_button_is_a_plain_button(self):
        buttons = self.query("button")["found"]["button"]
        self.assertEqual(len(buttons), 20)
        self.assertEqual({b["attrs"].get("type") for b in buttons}, {"button"})


class LivePage(OneLauncher):
    """The page as it runs in the launcher's window."""

    def test_page_runs_both_scripts_and_the_style_sheet_from_the_asset_table(self):
        loaded = self.session.execute("""
          return {
            href: location.href,
            scripts: Array.from(document.scripts).map(function (s) { return s.src; }),
            sheets: Array.from(document.styleSheets).map(function (s) {
              return [s.href, s.cssRules.length > 0]; }),
            bridge: typeof window.velmora
          };""")
        self.assertEqual(loaded, {
            "href": "velmora://app/index.html",
            "scripts": ["velmora://app/bridge.js", "velmora://app/renderer.js"],
            "sheets": [["velmora://app/style.css", True]],
            "bridge": "object"})
        # An inline style attribute applies: the page's policy allows them.
        self.assertEqual(self.session.execute(
            "return getComputedStyle(document.querySelector('.icon-play')).display;"), "none")

    def test_bridge_publishes_its_members_in_order(self):
        members = self.session.execute(
            "return Object.keys(window.velmora).map(function (k) {"
            "  return [k, typeof window.velmora[k]]; });")
        self.assertEqual(members, [[m, "function"] for m in MEMBERS])

    def test_commands_reach_the_back_end_and_answer(self):
        self.assertEqual(self.session.execute_async(CALL, "launcherUpdateState"), ["ok", STATE])
        answer = self.session.execute_async(CALL, "catalog")
        self.assertEqual(answer[0], "ok")
        self.assertEqual([(g["id"], g["name"]) for g in answer[1]], list(zip(IDS, TITLES)))
        # The driver's own transfer reorders object keys; read them in the page.
        keys = self.session.execute_async(
            "var done = arguments[0];"
            "window.velmora.catalog().then(function (list) {"
            "  done(list.map(function (g) { return Object.keys(g); })); });")
        self.assertEqual(keys, [["id", "name", "installed", "version", "latestVersion", "running",
                                 "update", "size", "storage"]] * 11)

    def test_a_refusal_reaches_the_page_as_the_back_ends_own_text(self):
        # Offline (the session's proxy refuses every tunnel) the update check
        # fails with the back end's plain text; the bridge hands it over
        # unchanged, not wrapped in an error object.
        answer = self.session.execute_async(CALL, "check")
        self.assertEqual(answer[0], "err")
        self.assertEqual(answer[1], "string")
        self.assertTrue(answer[2])

    def test_served_files_carry_their_type_and_no_policy_header(self):
        script = """
        var done = arguments[arguments.length - 1];
        Promise.all(arguments[0].map(function (p) {
          return fetch(p).then(function (r) {
            return [p, r.status, r.headers.get('content-type'),
                    r.headers.get('content-security-policy'),
                    r.headers.get('content-security-policy-report-only')];
          });
        })).then(done, function (e) { done(String(e)); });
        """
        paths = {
            "index.html": "text/html", "": "text/html", "bridge.js": "text/javascript",
            "renderer.js": "text/javascript", "style.css": "text/css",
            "app.ico": "image/vnd.microsoft.icon", "logo-velmora.png": "image/png",
            "covers/zerlin.png": "image/png", "covers/ombrith.png": "image/png",
            "covers/banner-brunvik-live.jpg": "image/jpeg", "covers/kestrom-prompt.txt": "text/plain"}
        answers = self.session.execute_async(script, list(paths))
        self.assertEqual(answers, [[p, 200, t, None, None] for p, t in paths.items()])

    def test_a_missing_cover_falls_back_to_the_start_page(self):
        script = """
        var done = arguments[arguments.length - 1];
        Promise.all(['covers/none.png', 'index.html'].map(function (p) {
          return fetch(p).then(function (r) { return r.text(); });
        })).then(function (texts) {
          var img = new Image();
          img.onload = function () { done([texts[0] === texts[1], 'loaded']); };
          img.onerror = function () { done([texts[0] === texts[1], 'failed']); };
          img.src = 'covers/none.png';
        });
        """
        self.assertEqual(self.session.execute_async(script), [True, "failed"])

    def test_pictures_arrive_in_their_sizes(self):
        script = """
        var done = arguments[arguments.length - 1];
        function size(src) {
          return new Promise(function (resolve) {
            var img = new Image();
            img.onload = function () { resolve([src, img.naturalWidth, img.naturalHeight]); };
            img.onerror = function () { resolve([src, 'failed']); };
            img.src = src;
          });
        }
        Promise.all(arguments[0].map(size)).then(function (sizes) {
          var shown = Array.from(document.images).map(function (i) {
            return [i.getAttribute('src'), i.complete, i.naturalWidth, i.naturalHeight]; });
          done({sizes: sizes, shown: shown});
        });
        """
        covers = ["covers/%s.png" % i for i in IDS + ["ombrith"]]
        result = self.session.execute_async(script, covers + ["covers/banner-brunvik-live.jpg"])
        self.assertEqual(result["sizes"], [[c, 1774, 887] for c in covers] +
                         [["covers/banner-brunvik-live.jpg", 1376, 768]])
        shown = {src: rest for src, *rest in result["shown"] if not src.startswith("covers/") or
                 src == "covers/zerlin.png"}
        self.assertEqual(shown["logo-velmora.png"], [True, 1303, 1207])
        self.assertEqual(shown["covers/zerlin.png"], [True, 1774, 887])

    def test_page_policy_blocks_inline_scripts_eval_remote_images_and_connections(self):
        script = """
        var done = arguments[arguments.length - 1];
        var seen = [];
        document.addEventListener('securitypolicyviolation', function (e) {
          seen.push([e.effectiveDirective || e.violatedDirective, e.blockedURI]);
        });
        window.__inlineRan = false;
        var inline = document.createElement('script');
        inline.textContent = 'window.__inlineRan = true;';
        document.body.appendChild(inline);
        var handler = document.createElement('div');
        handler.setAttribute('onclick', 'window.__inlineRan = true;');
        document.body.appendChild(handler);
        handler.click();
        var evaluated;
        try { evaluated = eval('1 + 1'); } catch (e) { evaluated = e.name; }
        var remote = new Image();
        var remoteOutcome = new Promise(function (r) { remote.onload = function () { r('loaded'); };
                                                      remote.onerror = function () { r('failed'); }; });
        remote.src = 'https://example.invalid/cover.png';
        var dataImage = new Image();
        var dataOutcome = new Promise(function (r) { dataImage.onload = function () { r(dataImage.naturalWidth); };
                                                     dataImage.onerror = function () { r('failed'); }; });
        dataImage.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
        var fetched = fetch('https://example.invalid/manifest.json').then(
            function () { return 'answered'; }, function () { return 'refused'; });
        Promise.all([remoteOutcome, dataOutcome, fetched]).then(function (outcomes) {
          setTimeout(function () {
            inline.remove();
            handler.remove();
            done({ran: window.__inlineRan, evaluated: evaluated, outcomes: outcomes, seen: seen});
          }, 300);
        });
        """
        result = self.session.execute_async(script)
        self.assertFalse(result["ran"])
        self.assertEqual(result["evaluated"], "EvalError")
        self.assertEqual(result["outcomes"], ["failed", 1, "refused"])
        directives = {d for d, _ in result["seen"]}
        self.assertTrue({"script-src-elem", "script-src-attr"} & directives or "script-src" in directives,
                        result["seen"])
        self.assertIn(["img-src", "https://example.invalid/cover.png"], result["seen"])
        self.assertIn(["connect-src", "https://example.invalid/manifest.json"], result["seen"])

    def test_view_switching_sets_the_header_and_shows_the_search_only_in_the_library(self):
        state = """
        var nav = Array.from(document.querySelectorAll('aside nav button'));
        return {
          selected: nav.filter(function (b) { return b.classList.contains('selected'); })
                       .map(function (b) { return b.dataset.view; }),
          shown: Array.from(document.querySelectorAll('main > section')).filter(function (s) {
            return getComputedStyle(s).display !== 'none'; }).map(function (s) { return s.id; }),
          eyebrow: document.querySelector('header .eyebrow').textContent,
          title: document.querySelector('header h1').textContent,
          search: getComputedStyle(document.querySelector('label.search')).display !== 'none',
          text: document.getElementById('search').value
        };"""
        self.session.execute("document.getElementById('search').value = 'zer';")
        for view, word, title in VIEWS[1:] + VIEWS[:1]:
            self.session.click("aside nav button[data-view=%s]" % view)
            self.assertEqual(self.session.execute(state), {
                "selected": [view], "shown": [view], "eyebrow": "VELMORA GAMES / " + word,
                "title": title, "search": view == "library", "text": "zer"}, view)
        self.session.execute("document.getElementById('search').value = '';"
                             "document.getElementById('search').dispatchEvent(new Event('input'));")

    def test_a_screenshot_of_each_view(self):
        if not ARGS.screenshots:
            self.skipTest("no --screenshots folder")
        os.makedirs(ARGS.screenshots, exist_ok=True)
        for view, _, _ in VIEWS:
            self.session.click("aside nav button[data-view=%s]" % view)
            self.session.execute("window.scrollTo(0, 0);")
            self.session.wait_for("return Array.from(document.images).every(function (i) {"
                                  "  return i.complete; });")
            path = os.path.join(ARGS.screenshots, "view-%s.png" % view)
            self.session.screenshot(path)
            self.assertGreater(os.path.getsize(path), 1000)
            if view == "restrictions":
                self.session.click("#expand-guide")
                self.session.execute("document.querySelector('.guide-toolbar').scrollIntoView();")
                self.session.screenshot(os.path.join(ARGS.screenshots, "view-restrictions-guide-open.png"))
                self.session.click("#expand-guide")
        self.session.click("aside nav button[data-view=library]")


# Collects the payloads of every event of the bridge in arrival order.
SUBSCRIBE = """
window.__events = [];
[['onProgress', 'download-progress'], ['onUpdates', 'updates-checked'],
 ['onUpdateStatus', 'update-status'], ['onChange', 'catalog-changed']].forEach(function (m) {
  window.velmora[m[0]](function (payload) { window.__events.push([m[1], payload]); });
});
"""


class StartUpCheckOffline(unittest.TestCase):
    """The start-up check finds no release service: its status text reaches a
    callback that the page registered through the bridge."""

    @classmethod
    def setUpClass(cls):
        cls.proxy = held_proxy.HeldProxy()
        cls.session = launcher_session(ARGS.binary, cls.proxy)
        cls.session.wait_for_page()
        # The check's connection is held at the proxy until the callbacks are in.
        if not cls.proxy.wait_for_request():
            raise AssertionError("the start-up check asked for no connection")
        cls.session.execute(SUBSCRIBE)
        # The page logic shows the launcher's own state until the check answers.
        cls.status_while_held = cls.session.wait_for(
            "var t = document.getElementById('update-status').textContent;"
            "return t !== %s && t;" % json.dumps("Verificando atualiza\u00e7\u00f5es\u2026"),
            timeout=10)
        cls.proxy.release(None)
        cls.events = cls.session.wait_for(
            "return window.__events.length > 0 && window.__events;", timeout=25)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.proxy.close()

    def test_the_status_text_reaches_the_registered_callback(self):
        self.assertEqual(self.events, [["update-status", OFFLINE]])
        self.assertEqual(len(self.proxy.targets), 1)

    def test_the_updates_bar_shows_the_launcher_state_then_the_status_text(self):
        self.assertEqual(self.status_while_held, STATE["message"])
        self.session.wait_for("return document.getElementById('update-status').textContent === %s;"
                              % json.dumps(OFFLINE))


class StartUpCheckFailingAtOnce(unittest.TestCase):
    """No release service and nothing holding the check: it fails while the
    page is still loading (the session's proxy is a closed port), so its
    status text waits for the page in the host, as the page's own start-up
    call for the launcher's state does. Whichever is answered first, the
    page must end with the status text. The race is lost only now and then,
    so the launcher starts a few times."""

    STARTS = 3

    def test_the_updates_bar_ends_with_the_status_text(self):
        for start in range(self.STARTS):
            with webdriver.Session(ARGS.driver, ARGS.binary) as session:
                session.wait_for_page()
                # The cards' buttons are drawn with the catalog and enabled
                # once the page has applied the launcher state it asked for.
                session.wait_for(
                    "var b = Array.from(document.querySelectorAll('#cards .btn-action'));"
                    "return b.length > 0 && b.every(function (e) { return !e.disabled; });",
                    timeout=15)
                # Longer than the host holds events for an answer that does
                # not come, so nothing is still on its way.
                time.sleep(1.5)
                shown = session.execute(
                    "return document.getElementById('update-status').textContent;")
                self.assertEqual(shown, OFFLINE, "start %d" % (start + 1))


class StartUpCheckWithTheReleaseService(unittest.TestCase):
    """A build of the launcher set up for the test release service: the
    start-up check fetches a signed catalog and the page hears
    updates-checked, then catalog-changed."""

    CATALOG = {"serial": 7,
               "launcher": {"version": "1.16.0", "size": 3, "sha256": "ab" * 32, "parts": []},
               "games": {"zerlin": {"version": "2.0.0", "size": 1048576, "sha256": "cd" * 32,
                                    "parts": []}}}

    @classmethod
    def setUpClass(cls):
        if not ARGS.release_binary:
            raise unittest.SkipTest("no --release-binary")
        cls.root = tempfile.mkdtemp(prefix="velmora-gui-release-")
        catalog = os.path.join(cls.root, "catalog.json")
        with open(catalog, "w") as f:
            json.dump(cls.CATALOG, f)
        release_service_process.sign(ARGS.release_tools, ARGS.release_key, catalog,
                                     os.path.join(cls.root, "manifest.json"))
        # The launcher trusts the certificate the service writes into STATE.
        cls.service, cls.port = release_service_process.start(ARGS.release_tools, cls.root,
                                                              ARGS.release_state)
        cls.proxy = held_proxy.HeldProxy()
        cls.session = None
        try:
            cls.session = launcher_session(ARGS.release_binary, cls.proxy)
            cls.session.wait_for_page()
            if not cls.proxy.wait_for_request():
                raise AssertionError("the start-up check asked for no connection")
            cls.session.execute(SUBSCRIBE)
            cls.proxy.release(cls.port)
            cls.events = cls.session.wait_for(
                "return window.__events.length >= 2 && window.__events;", timeout=25)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()
        cls.proxy.close()
        cls.service.stdin.close()
        cls.service.wait(timeout=10)
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_updates_checked_then_catalog_changed_reach_the_callbacks(self):
        self.assertEqual(self.events, [
            ["updates-checked", {"version": "1.15.0", "latestVersion": "1.16.0", "update": True}],
            ["catalog-changed", None]])

    def test_the_catalog_came_from_the_service(self):
        with open(os.path.join(ARGS.release_state, "requests.log")) as log:
            requests = log.read().splitlines()
        self.assertEqual(len(requests), 1)
        self.assertRegex(requests[0], r"^GET /manifest\.json\?t=\d+$")
        self.assertEqual(len(self.proxy.targets), 1)

    def test_the_page_shows_the_runner_version_and_redraws_the_library(self):
        shown = self.session.wait_for("""
          var status = document.querySelector('#cards article[data-id=zerlin] .status-ver');
          var text = document.getElementById('update-status').textContent;
          return status && status.textContent === '1 MB' && text.indexOf('1.16.0') >= 0 &&
                 [text, document.getElementById('update-launcher').hidden];""")
        self.assertEqual(shown, ["Nova vers\u00e3o do launcher: 1.16.0", False])

    def test_the_page_reads_the_new_catalog(self):
        answer = self.session.execute_async(CALL, "catalog")
        self.assertEqual(answer[0], "ok")
        zerlin = answer[1][0]
        self.assertEqual((zerlin["id"], zerlin["latestVersion"], zerlin["installed"]),
                         ("zerlin", "2.0.0", False))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--release-binary")
    parser.add_argument("--release-key")
    parser.add_argument("--release-state")
    parser.add_argument("--release-tools")
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run the tests under xvfb-run")
        return 77
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for case in (Markup, LivePage, StartUpCheckOffline, StartUpCheckFailingAtOnce,
                 StartUpCheckWithTheReleaseService):
        suite.addTests(loader.loadTestsFromTestCase(case))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
