"""Page tests in the real window: the embedded page (index.html, bridge.js,
renderer.js, style.css) on the launcher's own host, with the back end's
answers and events scripted by the test through the scripted page host
(scripted_page_host.cpp), so that the page can be shown any game list and
any answer.

  page_logic_test.py --driver WebKitWebDriver --binary velmora_scripted_page_host [--shots DIR]

--shots DIR: also saves screenshots of the library, the card states, the
storage view and the guide into DIR, to be looked at.
"""

import argparse
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webdriver  # noqa: E402
from scripted_page import (GAMES, PageSession, game, library, MIB)  # noqa: E402

ARGS = None


class PageTest(unittest.TestCase):
    """One window for the whole class; every test reloads the page."""

    @classmethod
    def setUpClass(cls):
        cls.page = PageSession(ARGS.driver, ARGS.binary)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.restore_window()

    def load(self, games=None, **kw):
        return self.page.load(library() if games is None else games, **kw)

    def js(self, expr, *args, raw=False):
        return self.page.js(expr, *args, raw=raw)

    def card_texts(self):
        return self.js("Array.from(document.querySelectorAll('#cards .card h3'))"
                       ".map(function (h) { return h.textContent; })")


class Library(PageTest):
    def test_empty_list_shows_zero_counts_no_cards_no_dots_and_a_disabled_button(self):
        self.load([])
        self.assertEqual(self.js(
            "['count-all','count-installed','count-update','count-running'].map(function (id) {"
            "  return document.getElementById(id).textContent; })"), ["0", "0", "0", "0"])
        self.assertEqual(self.js("document.querySelector('nav button[data-view=\"library\"] i')"
                                 ".textContent"), "0")
        self.assertEqual(self.js("document.querySelector('#library .catalog-count-label')"
                                 ".textContent"), "0 jogos dispon\u00edveis \u00b7 Windows")
        self.assertEqual(self.card_texts(), [])
        self.assertFalse(self.js("document.getElementById('empty').hidden"))
        self.assertEqual(self.js("document.getElementById('featured-dots').children.length"), 0)
        self.assertTrue(self.js("document.getElementById('featured').disabled"))
        self.assertIsNone(self.js("featuredTimer"))

    def test_the_whole_library_counts_every_state_over_the_whole_list(self):
        games = library(zerlin=dict(installed=True, version="1.0.0"),
                        movask=dict(installed=True, version="1.0.0", update=True),
                        talvero=dict(installed=True, version="1.0.0", running=True),
                        kestrom=dict(installed=True, version="1.0.0", running=True, update=True))
        self.load(games)
        self.assertEqual(len(self.card_texts()), 11)
        self.assertEqual(self.js(
            "['count-all','count-installed','count-update','count-running'].map(function (id) {"
            "  return document.getElementById(id).textContent; })"), ["11", "4", "2", "2"])
        self.assertEqual(self.js("document.querySelector('#library .catalog-count-label')"
                                 ".textContent"), "11 jogos dispon\u00edveis \u00b7 Windows")
        self.assertEqual(self.js("document.getElementById('hero-total-count').textContent"), "11")
        self.page.shot("library")
        self.page.shot("library-cards", scroll_to="#cards")

    def test_one_game_is_featured_and_the_carousel_never_advances(self):
        self.load([game("zerlin")])
        self.assertEqual(self.js("document.getElementById('featured-title').textContent"),
                         "Zerlin Ostrune")
        self.assertEqual(self.js("[document.getElementById('hero-current-idx').textContent,"
                                 " document.getElementById('hero-total-count').textContent]"),
                         ["01", "01"])
        self.assertEqual(self.js("document.getElementById('featured-dots').children.length"), 1)
        self.assertIsNone(self.js("featuredTimer"))
        self.page.click("#featured-next")
        self.assertEqual(self.js("document.getElementById('featured-title').textContent"),
                         "Zerlin Ostrune")
        self.assertIsNone(self.js("featuredTimer"))

    def test_search_in_capitals_finds_the_game_and_ver_todos_clears_search_and_filter(self):
        self.load()
        self.page.type_into("#search", "ZER")
        self.assertEqual(self.card_texts(), ["Zerlin Ostrune"])
        self.page.click('.filter-tab[data-filter="running"]')
        self.assertEqual(self.card_texts(), [])
        self.assertFalse(self.js("document.getElementById('empty').hidden"))
        self.assertEqual(self.js("document.querySelector('.filter-tab.selected').dataset.filter"),
                         "running")
        self.page.click("#clear-filters")
        self.assertEqual(self.js("document.getElementById('search').value"), "")
        self.assertEqual(self.js("Array.from(document.querySelectorAll('.filter-tab.selected'))"
                                 ".map(function (t) { return t.dataset.filter; })"), ["all"])
        self.assertEqual(len(self.card_texts()), 11)
        self.assertTrue(self.js("document.getElementById('empty').hidden"))

    def test_search_is_a_plain_lower_case_substring_without_trimming_or_accent_folding(self):
        self.load(library(movask=dict(name="\u00c1gua Viva")))
        for text, expected in [("\u00e1gua", ["\u00c1gua Viva"]), ("agua", []),
                               (" zerlin", []), ("n ost", ["Zerlin Ostrune"]),
                               ("RUSK", ["Wimbel Rusk"])]:
            self.js("document.getElementById('search').value = '';", raw=True)
            self.page.type_into("#search", text)
            self.assertEqual(self.card_texts(), expected, text)

    def test_filters_keep_the_games_of_their_state_in_catalog_order(self):
        self.load(library(jolpen=dict(installed=True, version="1.0.0", update=True),
                          movask=dict(installed=True, version="1.0.0"),
                          dreval=dict(installed=True, version="2.0.0", running=True)))
        for name, expected in [("installed", ["Movask Prell", "Jolpen Trask", "Dreval Pontrin"]),
                               ("update", ["Jolpen Trask"]), ("running", ["Dreval Pontrin"]),
                               ("all", [g[1] for g in GAMES])]:
            self.page.click('.filter-tab[data-filter="%s"]' % name)
            self.assertEqual(self.card_texts(), expected, name)

    def test_names_and_descriptions_are_set_as_text_never_as_markup(self):
        self.load(library(zerlin=dict(name="<b>Zer</b>lin & <img src=x onerror=alert(1)>")))
        card = "document.querySelector('#cards .card[data-id=\"zerlin\"]')"
        self.assertEqual(self.js(card + ".querySelector('h3').textContent"),
                         "<b>Zer</b>lin & <img src=x onerror=alert(1)>")
        self.assertEqual(self.js(card + ".querySelectorAll('b, h3 img').length"), 0)
        self.assertEqual(self.js("document.getElementById('featured-title').children.length"), 0)

    def test_twelve_descriptions_in_portuguese_of_50_to_81_characters(self):
        self.load()
        table = self.js("descriptions")
        self.assertEqual(sorted(table), sorted([g[0] for g in GAMES] + ["ombrith"]))
        for key, text in table.items():
            self.assertTrue(50 <= len(text) <= 81, (key, len(text)))
        self.assertEqual(self.js("document.querySelector('#cards .card[data-id=\"jolpen\"] p')"
                                 ".textContent"), table["jolpen"])
        # The page's markup shows the first game's description before any list arrives.
        markup = self.page.session.execute_async(
            "var done = arguments[0];"
            "fetch('index.html').then(function (r) { return r.text(); }).then(done);")
        self.assertIn('<p id="featured-description">%s</p>' % table["zerlin"], markup)

    def test_a_game_without_a_description_shows_an_empty_one(self):
        self.load([game("zerlin", id="nova", name="Nova")])
        self.assertEqual(self.js("document.querySelector('#cards .card p').textContent"), "")
        self.assertEqual(self.js("document.getElementById('featured-description').textContent"), "")


class Cards(PageTest):
    CARD = "document.querySelector('#cards .card[data-id=\"%s\"]')"

    def card(self, gid):
        return self.js(
            "var c = " + self.CARD % gid + ";"
            "return {cls: c.className, badge: c.querySelector('.badge').className,"
            " badgeText: c.querySelector('.badge').textContent,"
            " status: c.querySelector('.status').className,"
            " statusText: c.querySelector('.status').textContent,"
            " statusHtml: c.querySelector('.status').children[0].className,"
            " main: c.querySelector('.card-actions .btn-action').className,"
            " mainText: c.querySelector('.card-actions .btn-action').textContent,"
            " quick: Array.from(c.querySelectorAll('.card-actions .quick-play')).map("
            "   function (b) { return [b.className, b.textContent]; }),"
            " cover: c.querySelector('.cover img').getAttribute('src'),"
            " alt: c.querySelector('.cover img').alt}", raw=True)

    def test_each_state_has_its_classes_badge_status_and_buttons(self):
        self.load(library(
            zerlin=dict(installed=True, version="1.2.0"),
            movask=dict(installed=True, version="1.0.0", update=True, size=5 * MIB),
            talvero=dict(installed=True, version="1.0.0", running=True, update=True),
            kestrom=dict(size=1),
            brunvik=dict(size=None),
            jolpen=dict(size=10 * MIB + 1)))
        rows = [
            ("zerlin", "card card-ready", "badge badge-ready", "\u25cf Pronto p/ jogar",
             "status status-installed", "v1.2.0", "primary btn-action btn-play", "\u25b6 Jogar",
             []),
            ("movask", "card card-update", "badge badge-update", "\u26a1 Atualiza\u00e7\u00e3o",
             "status status-installed", "v1.0.0", "primary btn-action btn-update",
             "\u2191 Atualizar", [["quick-play btn-quick-play", "\u25b6 Jogar"]]),
            ("talvero", "card card-running", "badge badge-running", "\u25cf Em execu\u00e7\u00e3o",
             "status status-running", " Em execu\u00e7\u00e3o", "primary btn-action btn-running",
             "\u25cf Aberto", [["quick-play btn-quick-play", "\u25b6 Jogar"]]),
            ("kestrom", "card card-available", "badge badge-available", "\u2193 Baixar jogo",
             "status status-available", "1 MB", "primary btn-action btn-download",
             "\u2193 Baixar", []),
            ("brunvik", "card card-available", "badge badge-available", "\u2193 Baixar jogo",
             "status status-available", "Dispon\u00edvel", "primary btn-action btn-download",
             "\u2193 Baixar", []),
            ("jolpen", "card card-available", "badge badge-available", "\u2193 Baixar jogo",
             "status status-available", "11 MB", "primary btn-action btn-download",
             "\u2193 Baixar", []),
        ]
        for gid, cls, badge, badge_text, status, status_text, main, main_text, quick in rows:
            with self.subTest(gid):
                got = self.card(gid)
                self.assertEqual(got["cls"], cls)
                self.assertEqual([got["badge"], got["badgeText"]], [badge, badge_text])
                self.assertEqual([got["status"], got["statusText"]], [status, status_text])
                self.assertEqual(got["statusHtml"],
                                 "status-dot" if gid == "talvero" else "status-ver")
                self.assertEqual([got["main"], got["mainText"]], [main, main_text])
                self.assertEqual(got["quick"], quick)
                self.assertEqual([got["cover"], got["alt"]],
                                 ["covers/%s.png" % gid, dict(GAMES)[gid]])
        self.page.shot("card-states", scroll_to="#cards")

    def test_the_main_button_installs_updates_or_plays(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0"),
                          movask=dict(installed=True, version="1.0.0", update=True)))
        self.page.answer("play", "resolve", {"ok": True, "message": "Zerlin Ostrune iniciado."})
        self.page.answer("install_game", "reject", "Falha de teste.")
        for gid, selector, command in [("zerlin", ".btn-action", "play"),
                                       ("movask", ".btn-action", "install_game"),
                                       ("movask", ".quick-play", "play"),
                                       ("kestrom", ".btn-action", "install_game")]:
            self.page.clear_calls()
            self.page.click('#cards .card[data-id="%s"] %s' % (gid, selector))
            self.page.wait_for_call(command)
            self.assertIn([command, {"id": gid}], self.page.calls())
            self.page.wait_idle()

    def test_open_on_a_running_game_with_an_update_asks_to_install_and_shows_the_refusal(self):
        self.load(library(talvero=dict(installed=True, version="1.0.0", running=True,
                                       update=True)))
        self.page.answer("install_game", "reject", "Feche este jogo antes de atualizar.")
        self.page.click('#cards .card[data-id="talvero"] .btn-action')
        self.assertEqual(self.page.wait_notice(), ["toast-error", "\u2715",
                                                   "Feche este jogo antes de atualizar."])
        self.page.wait_idle()
        self.assertFalse(self.js("document.querySelector('#cards .card[data-id=\"talvero\"]"
                                 " .btn-action').disabled"))

    def test_play_answers_show_the_back_ends_message_in_its_style(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0")))
        button = '#cards .card[data-id="zerlin"] .btn-action'
        for answer, notice in [
                ({"ok": True, "message": "Zerlin Ostrune foi aberto."},
                 ["toast-success", "\u2713", "Zerlin Ostrune foi aberto."]),
                ({"ok": False, "message": "Baixe este jogo antes de jogar."},
                 ["toast-error", "\u2715", "Baixe este jogo antes de jogar."])]:
            self.page.answer("play", "resolve", answer)
            self.page.clear_calls()
            self.page.click(button)
            self.assertEqual(self.page.wait_notice(notice[2]), notice)
            self.page.wait_for_call("catalog")  # the list is read again
        self.page.answer("play", "reject", "qualquer")
        self.page.clear_calls()
        self.page.click(button)
        self.assertEqual(self.page.wait_notice(), [
            "toast-error", "\u2715",
            "N\u00e3o foi poss\u00edvel abrir o jogo. Confira se o pacote foi extra\u00eddo "
            "completamente."])
        time.sleep(0.3)
        self.assertNotIn("catalog", [c[0] for c in self.page.calls()])

    def test_a_list_that_cannot_be_read_keeps_the_drawn_one_with_an_info_notice(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0")))
        self.page.answer("catalog", "reject", "falhou")
        self.page.emit("catalog-changed", None)
        self.assertEqual(self.page.wait_notice(), [
            "toast-info", "\u2139",
            "N\u00e3o foi poss\u00edvel ler a biblioteca. Reabra o launcher."])
        self.assertEqual(len(self.card_texts()), 11)
        self.assertEqual(self.js("document.querySelector('#cards .card').className"),
                         "card card-ready")

    def test_a_three_line_description_shows_two(self):
        self.load()
        heights = self.js(
            "var p = document.querySelector('#cards .card p');"
            "p.textContent = 'Uma frase bem longa que certamente ocupa mais de duas linhas no "
            "cart\u00e3o do jogo, porque segue e segue sem parar at\u00e9 passar do limite "
            "de espa\u00e7o que o cart\u00e3o oferece para a descri\u00e7\u00e3o.';"
            "var lh = parseFloat(getComputedStyle(p).lineHeight);"
            "return [p.clientHeight, p.scrollHeight, lh];", raw=True)
        client, scroll, line = heights
        self.assertEqual(line, 18)  # 12px at 1.5
        self.assertEqual(client, 2 * line)
        self.assertGreaterEqual(scroll, 3 * line)

    def test_a_short_description_keeps_two_lines_of_room(self):
        self.load()
        self.assertEqual(self.js(
            "var p = document.querySelector('#cards .card p'); p.textContent = 'Curta.';"
            "return p.clientHeight;", raw=True), 36)


class Carousel(PageTest):
    def featured(self):
        return self.js("[document.getElementById('featured-title').textContent,"
                       " document.getElementById('hero-current-idx').textContent]")

    def test_arrows_wrap_around_both_ways(self):
        self.load()
        self.assertEqual(self.featured(), ["Zerlin Ostrune", "01"])
        self.page.click("#featured-prev")
        self.assertEqual(self.featured(), ["Fostrel Nimadu", "11"])
        self.page.click("#featured-next")
        self.assertEqual(self.featured(), ["Zerlin Ostrune", "01"])

    def test_the_featured_game_is_drawn_with_its_cover_text_dots_and_button(self):
        self.load(library(movask=dict(installed=True, version="1.0.0", update=True),
                          talvero=dict(installed=True, version="1.0.0"),
                          kestrom=dict(installed=True, version="1.0.0", running=True)))
        expected = {1: ("movask", "\u2191 Atualizar Movask Prell"),
                    2: ("talvero", "\u25b6 Jogar Talvero Gundar"),
                    3: ("kestrom", "Jogo aberto"),
                    4: ("brunvik", "\u2193 Baixar Brunvik Odarel")}
        for index, (gid, label) in expected.items():
            self.page.click("#featured-dots .hero-dot:nth-child(%d)" % (index + 1))
            got = self.js(
                "var d = document.getElementById('featured-dots');"
                "return [document.getElementById('featured-carousel').dataset.game,"
                " document.getElementById('featured').textContent,"
                " document.getElementById('featured-cover').getAttribute('src'),"
                " document.getElementById('featured-cover').alt,"
                " Array.from(d.children).map(function (b) {"
                "   return b.getAttribute('aria-pressed'); }),"
                " d.children[0].getAttribute('aria-label')];", raw=True)
            pressed = ["false"] * 11
            pressed[index] = "true"
            self.assertEqual(got, [gid, label, "covers/%s.png" % gid, dict(GAMES)[gid], pressed,
                                   "Mostrar Zerlin Ostrune"])

    def test_the_featured_button_installs_or_plays_the_featured_game(self):
        self.load(library(movask=dict(installed=True, version="1.0.0")))
        self.page.answer("play", "resolve", {"ok": True, "message": "ok"})
        self.page.answer("install_game", "reject", "x")
        for index, command, gid in [(1, "play", "movask"), (0, "install_game", "zerlin")]:
            self.page.click("#featured-dots .hero-dot:nth-child(%d)" % (index + 1))
            self.page.clear_calls()
            self.page.click("#featured")
            self.page.wait_for_call(command)
            self.assertIn([command, {"id": gid}], self.page.calls())
            self.page.wait_idle()

    def test_hovering_stops_the_carousel_and_leaving_arms_it_again(self):
        self.load()
        self.assertIsNotNone(self.js("featuredTimer"))
        self.page.pointer_over("#featured-title")
        self.page.wait_js("featuredHovered === true")
        self.assertIsNone(self.js("featuredTimer"))
        self.page.pointer_over("#cards")
        self.page.wait_js("featuredHovered === false")
        self.assertIsNotNone(self.js("featuredTimer"))

    def test_it_advances_by_itself_after_seven_seconds(self):
        self.load()
        self.page.pointer_over("#cards")
        start = time.monotonic()  # before the click: the full interval starts after it
        self.page.click("#featured-next")  # a manual choice restarts a full interval
        chosen = self.js("featuredIndex")
        time.sleep(max(0, 6.0 - (time.monotonic() - start)))
        self.assertEqual(self.js("featuredIndex"), chosen)
        self.page.wait_js("featuredIndex === %d" % ((chosen + 1) % 11), timeout=5)
        self.assertEqual(self.js("document.getElementById('hero-current-idx').textContent"),
                         "%02d" % ((chosen + 1) % 11 + 1))

    def test_pause_flips_the_icons_label_and_pressed_state_and_stops_the_timer(self):
        self.load()
        state = ("var p = document.getElementById('featured-pause');"
                 "return [p.getAttribute('aria-pressed'), p.getAttribute('aria-label'),"
                 " getComputedStyle(p.querySelector('.icon-pause')).display !== 'none',"
                 " getComputedStyle(p.querySelector('.icon-play')).display !== 'none',"
                 " featuredTimer !== null];")
        self.assertEqual(self.js(state, raw=True),
                         ["false", "Pausar troca autom\u00e1tica", True, False, True])
        self.page.click("#featured-pause")
        self.assertEqual(self.js(state, raw=True),
                         ["true", "Retomar troca autom\u00e1tica", False, True, False])
        self.page.click("#featured-pause")
        self.assertEqual(self.js(state, raw=True),
                         ["false", "Pausar troca autom\u00e1tica", True, False, True])

    def test_arrow_keys_move_and_from_the_dots_the_focus_follows(self):
        self.load()
        self.js("document.querySelector('#featured-dots .hero-dot').focus()")
        self.assertIsNone(self.js("featuredTimer"))  # the focus is inside
        self.page.keys(webdriver_keys("ArrowRight"))
        self.assertEqual(self.featured(), ["Movask Prell", "02"])
        self.assertEqual(self.js("document.activeElement === "
                                 "document.getElementById('featured-dots').children[1]"), True)
        self.page.keys(webdriver_keys("ArrowLeft", "ArrowLeft"))
        self.assertEqual(self.featured(), ["Fostrel Nimadu", "11"])
        self.assertEqual(self.js("document.activeElement === "
                                 "document.getElementById('featured-dots').children[10]"), True)
        self.js("document.getElementById('search').focus()")
        self.assertIsNotNone(self.js("featuredTimer"))  # the focus left

    def test_a_new_list_keeps_the_index_unless_a_name_changes_past_the_end(self):
        self.load()
        self.page.click("#featured-dots .hero-dot:nth-child(6)")
        self.js("document.getElementById('featured-dots').children[0].__mark = 1")
        self.page.answer("catalog", "resolve", library(zerlin=dict(installed=True,
                                                                   version="1.0.0")))
        self.page.emit("catalog-changed", None)
        self.page.wait_js("catalog[0].installed === true")
        self.assertEqual(self.featured(), ["Jolpen Trask", "06"])
        self.assertEqual(self.js("document.getElementById('featured-dots').children[0].__mark"),
                         1)
        self.page.answer("catalog", "resolve", library()[:3])
        self.page.emit("catalog-changed", None)
        self.page.wait_js("catalog.length === 3")
        self.assertEqual(self.featured(), ["Zerlin Ostrune", "01"])
        self.assertEqual(self.js("document.getElementById('featured-dots').children.length"), 3)

    def test_other_views_and_a_hidden_document_stop_the_timer(self):
        self.load()
        self.assertIsNotNone(self.js("featuredTimer"))
        self.page.click('nav button[data-view="about"]')
        self.assertIsNone(self.js("featuredTimer"))
        self.assertTrue(self.js("document.querySelector('label.search').hidden"))
        self.page.click('nav button[data-view="library"]')
        self.assertIsNotNone(self.js("featuredTimer"))
        self.assertFalse(self.js("document.querySelector('label.search').hidden"))


def webdriver_keys(*names):
    codes = {"ArrowLeft": "\ue012", "ArrowRight": "\ue014", "Enter": "\ue007"}
    return "".join(codes.get(n, n) for n in names)


class Progress(PageTest):
    def test_an_install_shows_its_progress_and_ends_with_the_notice(self):
        self.load(library(movask=dict(installed=True, version="1.0.0", update=True)))
        self.page.answer("install_game", "hold")
        self.page.click('#cards .card[data-id="zerlin"] .btn-action')
        self.page.wait_for_call("install_game")
        button = "document.querySelector('#cards .card[data-id=\"zerlin\"] .btn-action')"
        self.assertEqual(self.js(button + ".textContent"), "0%")
        self.assertEqual(self.js(button + ".className"),
                         "primary btn-action btn-downloading")
        self.assertEqual(self.js("document.querySelector('#cards .card[data-id=\"zerlin\"]')"
                                 ".className"), "card card-available card-downloading")
        self.assertEqual(self.js(
            "Array.from(document.querySelectorAll('#cards button')).concat("
            " [document.getElementById('featured')]).filter(function (b) {"
            " return !b.disabled; }).length"), 0)

        cover = self.js("var i = document.querySelector('#cards .card[data-id=\"zerlin\"] img');"
                        "i.__mark = 'kept'; document.getElementById('featured-cover').__mark ="
                        " 'kept'; return i.getAttribute('src');", raw=True)
        self.page.emit("download-progress", {"id": "zerlin", "percent": 40, "phase": "download",
                                             "received": 10485760, "total": 26214400})
        self.page.wait_js("!document.getElementById('global-progress').hidden")
        self.assertEqual(self.js(
            "['progress-percent','progress-label','progress-size','activity-text'].map("
            "function (id) { return document.getElementById(id).textContent; })"),
            ["40%", "Zerlin Ostrune \u00b7 Baixando\u2026", "10.0 / 25.0 MB", "Baixando\u2026"])
        self.assertEqual(self.js("document.getElementById('progress-fill').style.width"), "40%")
        self.assertFalse(self.js("document.getElementById('activity-indicator').hidden"))
        self.assertEqual(self.js(button + ".textContent"), "10.0 / 25.0 MB (40%)")
        self.page.shot("progress")

        # A redraw rebuilds no picture.
        self.assertEqual(self.js(
            "[document.querySelector('#cards .card[data-id=\"zerlin\"] img').__mark,"
            " document.getElementById('featured-cover').__mark]"), ["kept", "kept"])
        self.assertEqual(cover, "covers/zerlin.png")

        self.page.emit("download-progress", {"id": "zerlin", "percent": 100, "phase": "install",
                                             "received": 26214400, "total": 26214400})
        self.page.wait_js("document.getElementById('global-progress').hidden")
        self.assertTrue(self.js("document.getElementById('activity-indicator').hidden"))
        self.assertEqual(self.js(button + ".textContent"), "Instalando\u2026")

        self.page.answer("catalog", "resolve", library(
            zerlin=dict(installed=True, version="1.4.0"),
            movask=dict(installed=True, version="1.0.0", update=True)))
        self.page.release("install_game", "resolve", "1.4.0")
        self.assertEqual(self.page.wait_notice(), ["toast-success", "\u2713",
                                                   "Jogo instalado: vers\u00e3o 1.4.0."])
        self.page.wait_js("catalog[0].installed === true")
        self.assertEqual(self.js(button + ".textContent"), "\u25b6 Jogar")
        self.assertFalse(self.js(button + ".disabled"))
        self.assertIsNone(self.js("downloading"))

    def test_a_payload_without_bytes_shows_its_percent_and_keeps_the_size_text(self):
        self.load()
        self.page.answer("install_game", "hold")
        self.page.click('#cards .card[data-id="movask"] .btn-action')
        self.page.wait_for_call("install_game")
        self.page.emit("download-progress", {"id": "movask", "percent": 7, "phase": "download",
                                             "received": 0, "total": 0})
        self.page.wait_js("!document.getElementById('global-progress').hidden")
        self.assertEqual(self.js("document.querySelector('#cards .card[data-id=\"movask\"]"
                                 " .btn-action').textContent"), "7%")
        self.assertEqual(self.js("document.getElementById('progress-size').textContent"),
                         "0 / 0 MB")
        self.page.release("install_game", "reject", "Pacote corrompido.")
        self.assertEqual(self.page.wait_notice(), ["toast-error", "\u2715", "Pacote corrompido."])
        self.page.wait_idle()
        self.assertTrue(self.js("document.getElementById('global-progress').hidden"))

    def test_runner_payloads_during_a_play_lock_the_actions_until_the_play_ends(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0")))
        self.page.answer("play", "hold")
        self.page.click('#cards .card[data-id="zerlin"] .btn-action')
        self.page.wait_for_call("play")
        status = "document.getElementById('update-status').textContent"
        for payload, text, label in [
                ({"id": "launcher", "percent": 30, "phase": "download", "received": 3 * MIB,
                  "total": 10 * MIB},
                 "Baixando launcher: 30% (3.0 / 10.0 MB)", "Atualizando launcher\u2026"),
                ({"id": "launcher", "percent": 100, "phase": "install", "received": 10 * MIB,
                  "total": 10 * MIB}, "Instalando launcher\u2026", None),
                ({"id": "launcher", "percent": 100, "phase": "ready", "received": 10 * MIB,
                  "total": 10 * MIB}, "Reiniciando launcher\u2026", None)]:
            self.page.emit("download-progress", payload)
            self.page.wait_js(status + " === %r" % text)
            self.assertEqual(self.js("downloading"), "launcher")
            self.assertTrue(self.js("document.querySelector('#cards .btn-action').disabled"))
            if label:
                self.assertEqual(self.js("document.getElementById('progress-label').textContent"),
                                 label)
        self.page.release("play", "resolve", {"ok": True, "message": "Jogo aberto."})
        self.page.wait_idle()
        self.assertFalse(self.js("document.querySelector('#cards .btn-action').disabled"))
        self.assertEqual(self.js(status), "Reiniciando launcher\u2026")
        self.assertTrue(self.js("document.getElementById('global-progress').hidden"))

    def test_two_notices_within_five_seconds(self):
        self.load()
        self.page.click(".manual")  # help is not offered: the info notice
        self.assertEqual(self.page.wait_notice(), [
            "toast-info", "\u2139", "Consulte LEIA-ME.txt na pasta do programa."])
        time.sleep(3)
        self.page.click("#check-updates")
        self.assertEqual(self.page.wait_notice("Falha ao verificar atualiza\u00e7\u00f5es."),
                         ["toast-error", "\u2715", "Falha ao verificar atualiza\u00e7\u00f5es."])
        self.assertEqual(self.js("[document.getElementById('notice').children.length,"
                                 " document.getElementById('notice').className]"),
                         [2, "toast-error"])
        self.page.wait_js("window.__notices.some(function (e) { return e[0] === 'hide'; })",
                          timeout=15)
        # Timed by the page's own clock, so that slow frames cannot blur it.
        log = self.page.notices()
        shows = [e[1] for e in log if e[0] == "show"]
        hides = [e[1] for e in log if e[0] == "hide"]
        self.assertEqual(len(shows), 2)
        self.assertLess(shows[1] - shows[0], 5000)
        self.assertEqual(len(hides), 1)  # the first notice's timer never fired
        self.assertGreaterEqual(hides[0] - shows[1], 4990)
        self.assertLess(hides[0] - shows[1], 7000)


class Updates(PageTest):
    STATUS = "document.getElementById('update-status').textContent"

    def test_the_launcher_state_at_load_unlocks_the_actions(self):
        self.load(state="hold")
        self.assertEqual(self.js(self.STATUS), "Verificando atualiza\u00e7\u00f5es\u2026")
        self.assertTrue(self.js("startupBusy"))
        self.assertTrue(self.js("document.querySelector('#cards .btn-action').disabled"))
        self.assertTrue(self.js("document.getElementById('featured').disabled"))
        self.page.release("launcher_update_state", "resolve",
                          {"phase": "idle", "message": "Launcher atualizado \u00b7 v1.15.0",
                           "available": False})
        self.page.wait_js("startupBusy === false")
        self.assertEqual(self.js(self.STATUS), "Launcher atualizado \u00b7 v1.15.0")
        self.assertFalse(self.js("document.querySelector('#cards .btn-action').disabled"))

    def test_a_refused_or_unusable_state_applies_the_fallback(self):
        for outcome, value in [("reject", "falhou"), ("resolve", None), ("resolve", 5)]:
            with self.subTest(value=value):
                self.load(state=(outcome, value))
                self.page.wait_js("startupBusy === false")
                self.assertEqual(self.js(self.STATUS),
                                 "A vers\u00e3o instalada continua dispon\u00edvel.")
                self.assertFalse(self.js("document.querySelector('#cards .btn-action').disabled"))

    def test_the_first_calls_go_out_in_order(self):
        self.load()
        names = [c[0] for c in self.page.calls()]
        self.assertEqual(names[:3], ["launcher_update_state", "catalog", "get_streamer"])
        self.assertEqual(self.page.calls()[1], ["catalog", {}])

    def test_updates_checked_shows_the_new_version_and_the_state_hides_the_button_again(self):
        self.load(state="hold")
        self.page.clear_calls()
        self.page.emit("updates-checked", {"version": "1.15.0", "latestVersion": "1.16.2",
                                           "update": True})
        self.page.wait_js(self.STATUS + " === 'Nova vers\u00e3o do launcher: 1.16.2'")
        self.assertFalse(self.js("document.getElementById('update-launcher').hidden"))
        self.page.wait_for_call("catalog")
        self.page.release("launcher_update_state", "resolve",
                          {"phase": "idle", "message": "Launcher atualizado \u00b7 v1.15.0",
                           "available": False})
        self.page.wait_js("startupBusy === false")
        self.assertTrue(self.js("document.getElementById('update-launcher').hidden"))
        self.assertEqual(self.js(self.STATUS), "Launcher atualizado \u00b7 v1.15.0")
        self.page.emit("updates-checked", {"version": "1.15.0", "latestVersion": "1.15.0",
                                           "update": False})
        self.page.wait_js(self.STATUS + " === 'Launcher atualizado \u00b7 v1.15.0'")
        self.page.emit("update-status", "Sem conex\u00e3o com o servidor de atualiza\u00e7\u00f5es."
                       " Os jogos instalados continuam dispon\u00edveis.")
        self.page.wait_js(self.STATUS + ".indexOf('Sem conex\u00e3o') === 0")

    def test_the_check_button(self):
        self.load()
        button = "document.getElementById('check-updates')"
        self.page.answer("check_updates", "hold")
        self.page.click("#check-updates")
        self.assertTrue(self.js(button + ".disabled"))
        self.assertEqual(self.js(self.STATUS), "Verificando atualiza\u00e7\u00f5es\u2026")
        self.page.release("check_updates", "resolve",
                          {"version": "1.15.0", "latestVersion": "1.20.0", "update": True})
        self.assertEqual(self.page.wait_notice(),
                         ["toast-success", "\u2713", "Verifica\u00e7\u00e3o conclu\u00edda."])
        self.assertEqual(self.js(self.STATUS), "Nova vers\u00e3o do launcher: 1.20.0")
        self.assertFalse(self.js(button + ".disabled"))
        self.page.answer("check_updates", "reject", "curl: falhou")
        self.page.click("#check-updates")
        self.assertEqual(self.page.wait_notice("Falha ao verificar atualiza\u00e7\u00f5es."),
                         ["toast-error", "\u2715", "Falha ao verificar atualiza\u00e7\u00f5es."])
        self.assertEqual(self.js(self.STATUS), "N\u00e3o foi poss\u00edvel verificar. Confira "
                         "sua internet e tente novamente.")
        self.assertFalse(self.js(button + ".disabled"))

    def show_update_button(self):
        self.page.emit("updates-checked", {"version": "1.15.0", "latestVersion": "1.16.0",
                                           "update": True})
        self.page.wait_js("!document.getElementById('update-launcher').hidden")

    def test_an_update_answer_that_starts_nothing_leaves_the_busy_state(self):
        self.load()
        self.show_update_button()
        self.page.answer("update_launcher", "hold")
        self.page.click("#update-launcher")
        self.assertEqual(self.js("downloading"), "launcher")
        self.assertTrue(self.js("document.getElementById('update-launcher').disabled"))
        self.assertTrue(self.js("document.querySelector('#cards .btn-action').disabled"))
        self.page.release("update_launcher", "resolve", False)
        self.assertEqual(self.page.wait_notice(), [
            "toast-info", "\u2139",
            "Nenhuma atualiza\u00e7\u00e3o do launcher foi iniciada. Continue usando a "
            "vers\u00e3o atual."])
        self.assertIsNone(self.js("downloading"))
        self.assertFalse(self.js("document.getElementById('update-launcher').disabled"))
        self.assertFalse(self.js("document.querySelector('#cards .btn-action').disabled"))

    def test_a_refused_update_shows_the_reason_and_leaves_the_busy_state(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0", running=True)))
        self.show_update_button()
        self.page.answer("update_launcher", "reject",
                         "Feche os jogos antes de atualizar o launcher.")
        self.page.click("#update-launcher")
        self.assertEqual(self.page.wait_notice(), [
            "toast-error", "\u2715", "Feche os jogos antes de atualizar o launcher."])
        self.assertIsNone(self.js("downloading"))
        self.assertFalse(self.js("document.getElementById('update-launcher').disabled"))
        self.assertFalse(self.js("document.querySelector('#cards .btn-action').disabled"))

    def test_an_update_that_starts_waits_for_the_restart(self):
        self.load()
        self.show_update_button()
        self.page.answer("update_launcher", "resolve", True)
        self.page.click("#update-launcher")
        self.assertEqual(self.page.wait_notice(), [
            "toast-success", "\u2713",
            "Atualiza\u00e7\u00e3o pronta. Reiniciando o launcher\u2026"])
        self.assertEqual(self.js("downloading"), "launcher")
        self.assertTrue(self.js("document.getElementById('update-launcher').disabled"))


class Storage(PageTest):
    def storage(self):
        return self.js(
            "return [document.getElementById('storage-games-size').textContent,"
            " document.getElementById('storage-cache-size').textContent,"
            " Array.from(document.querySelectorAll('#storage-list .storage-row')).map("
            "  function (r) { return [r.querySelector('h4').textContent,"
            "   r.querySelector('small').textContent, r.querySelector('img').getAttribute('src'),"
            "   r.querySelector('img').alt,"
            "   Array.from(r.querySelectorAll('.storage-actions button')).map(function (b) {"
            "     return [b.className, b.textContent, b.disabled]; })]; })];", raw=True)

    def open_storage(self):
        self.page.click('nav button[data-view="storage"]')
        self.page.wait_js("document.getElementById('storage-games-size').textContent !== "
                          "'Calculando\u2026'")

    def test_nothing_installed(self):
        self.load()
        self.page.answer("game_storage", "resolve", 0)
        self.open_storage()
        games, cache, rows = self.storage()
        self.assertEqual([games, cache], ["0.0 MB", "0.0 MB"])
        self.assertEqual([r[1] for r in rows], ["N\u00e3o instalado"] * 11)
        self.assertEqual([r[4] for r in rows], [[]] * 11)
        self.assertEqual(rows[0][2:4], ["covers/zerlin.png", ""])
        self.assertEqual([c for c in self.page.calls() if c[0] == "game_storage"],
                         [["game_storage", {"id": "cache"}]])

    def test_installed_games_their_sizes_and_uninstall(self):
        games = library(zerlin=dict(installed=True, version="1.0.0"),
                        movask=dict(installed=True, version="1.0.0", running=True),
                        talvero=dict(installed=True, version="1.0.0"))
        self.load(games)
        # Every id answers the same size here: 1.5 MB each, the cache too.
        self.page.answer("game_storage", "resolve", 1572864)
        self.open_storage()
        total, cache, rows = self.storage()
        self.assertEqual([total, cache], ["4.5 MB", "1.5 MB"])
        self.assertEqual(rows[0], ["Zerlin Ostrune", "1.5 MB", "covers/zerlin.png", "",
                                   [["secondary danger-btn", "Desinstalar", False]]])
        self.assertEqual(rows[1][4], [["secondary danger-btn", "Desinstalar", True]])
        self.assertEqual(rows[3][1:], ["N\u00e3o instalado", "covers/kestrom.png", "", []])
        self.page.shot("storage")

        self.page.answer("uninstall_game", "resolve", True)
        self.page.answer("catalog", "resolve", library(
            movask=dict(installed=True, version="1.0.0", running=True),
            talvero=dict(installed=True, version="1.0.0")))
        self.page.clear_calls()
        self.page.click("#storage-list .storage-row:nth-child(1) .danger-btn")
        self.assertEqual(self.page.wait_notice(),
                         ["toast-success", "\u2713", "Zerlin Ostrune desinstalado com sucesso."])
        self.page.wait_js("document.getElementById('storage-games-size').textContent === "
                          "'3.0 MB'")
        self.assertEqual([c[0] for c in self.page.calls()][:3],
                         ["uninstall_game", "catalog", "game_storage"])
        self.assertEqual(self.page.calls()[0], ["uninstall_game", {"id": "zerlin"}])
        self.assertEqual(self.storage()[2][0][1], "N\u00e3o instalado")

    def test_a_refused_uninstall_shows_the_reason(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0")))
        self.page.answer("game_storage", "resolve", 0)
        self.open_storage()
        self.assertEqual(self.storage()[2][0][1], "Instalado")
        self.page.answer("uninstall_game", "reject", "Feche este jogo antes de desinstal\u00e1-lo.")
        self.page.click("#storage-list .danger-btn")
        self.assertEqual(self.page.wait_notice(), [
            "toast-error", "\u2715", "Feche este jogo antes de desinstal\u00e1-lo."])

    def test_figures_that_cannot_be_read_keep_what_the_view_showed(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0")))
        self.page.click('nav button[data-view="storage"]')
        self.assertEqual(self.page.wait_notice(), [
            "toast-info", "\u2139", "N\u00e3o foi poss\u00edvel calcular o armazenamento."])
        self.assertEqual(self.js("document.getElementById('storage-games-size').textContent"),
                         "Calculando\u2026")
        self.assertEqual(self.js("document.getElementById('storage-list').children.length"), 0)

    def test_each_visit_computes_the_figures_again(self):
        self.load()
        self.page.answer("game_storage", "resolve", 0)
        self.open_storage()
        self.page.click('nav button[data-view="library"]')
        self.page.click('nav button[data-view="storage"]')
        self.page.settle()
        cache_calls = [c for c in self.page.calls() if c == ["game_storage", {"id": "cache"}]]
        self.assertEqual(len(cache_calls), 2)

    def test_cleaning_the_cache(self):
        self.load()
        self.page.answer("game_storage", "resolve", 0)
        self.open_storage()
        button = "document.getElementById('btn-clean-cache')"
        label = self.js(button + ".textContent")
        self.page.answer("clean_cache", "hold")
        self.page.click("#btn-clean-cache")
        self.assertEqual([self.js(button + ".textContent"), self.js(button + ".disabled")],
                         ["Limpando\u2026", True])
        self.page.clear_calls()
        self.page.release("clean_cache", "resolve", 3 * MIB // 2)
        self.assertEqual(self.page.wait_notice(), [
            "toast-success", "\u2713", "Cache limpo com sucesso! 1.5 MB liberados."])
        self.page.wait_js(button + ".disabled === false")
        self.assertEqual(self.js(button + ".textContent"), label)
        self.assertIn(["game_storage", {"id": "cache"}], self.page.calls())
        self.page.answer("clean_cache", "reject", "Sem acesso.")
        self.page.click("#btn-clean-cache")
        self.assertEqual(self.page.wait_notice(), ["toast-error", "\u2715", "Sem acesso."])
        self.page.wait_js(button + ".disabled === false")


class Streamer(PageTest):
    def profile(self):
        return self.js(
            "[document.getElementById('profile-streamer-name').textContent,"
            " document.getElementById('profile-streamer-badge').textContent,"
            " document.getElementById('profile-streamer-badge').firstChild.className,"
            " document.getElementById('profile-online-indicator').className,"
            " document.getElementById('streamer-sync-badge').hidden]")

    def test_the_saved_name_is_loaded_into_the_field_and_the_profile(self):
        self.load(streamer="canal_da_ana")
        self.page.wait_js("document.getElementById('streamer-input').value === 'canal_da_ana'")
        self.assertEqual(self.profile(), ["@canal_da_ana", " Perfil Vinculado", "dot-ready",
                                          "online-indicator indicator-ready", False])

    def test_a_refused_read_leaves_the_field_empty_without_a_notice(self):
        self.load(streamer=("reject", "falhou"))
        self.assertEqual(self.js("document.getElementById('streamer-input').value"), "")
        self.assertEqual(self.js("[document.getElementById('notice').hidden,"
                                 " document.getElementById('notice').children.length]"),
                         [True, 0])

    def test_saving_a_name_with_blanks_and_two_at_signs(self):
        self.load()
        self.page.type_into("#streamer-input", "  @@ana_live  ")
        self.page.answer("set_streamer", "resolve", {"username": "ana_live"})
        self.page.clear_calls()
        self.page.click("#save-streamer")
        self.assertEqual(self.page.wait_notice(), [
            "toast-success", "\u2713", "Perfil da Live configurado: @ana_live"])
        self.assertEqual(self.page.calls()[0], ["set_streamer", {"user": "@ana_live"}])
        self.assertEqual(self.js("document.getElementById('streamer-input').value"), "ana_live")
        self.assertEqual(self.profile(), ["@ana_live", " Perfil Vinculado", "dot-ready",
                                          "online-indicator indicator-ready", False])
        self.assertEqual(self.js("document.getElementById('save-streamer').textContent"),
                         "\u2713 Salvo")
        self.page.wait_js("document.getElementById('save-streamer').textContent === 'Salvar'"
                          " && !document.getElementById('save-streamer').disabled", timeout=3)

    def test_saving_an_empty_field_clears_the_profile(self):
        self.load(streamer="ana")
        self.js("document.getElementById('streamer-input').value = '   '")
        self.page.answer("set_streamer", "resolve", {"username": ""})
        self.page.clear_calls()
        self.page.keys_into("#streamer-input", webdriver_keys("Enter"))
        self.assertEqual(self.page.wait_notice(),
                         ["toast-success", "\u2713", "Perfil da Live limpo."])
        self.assertEqual(self.page.calls()[0], ["set_streamer", {"user": ""}])
        self.assertEqual(self.profile(), ["Streamer", " N\u00e3o configurado", "dot-offline",
                                          "online-indicator indicator-offline", True])

    def test_a_refused_save_restores_the_button_at_once(self):
        self.load()
        self.page.answer("set_streamer", "reject", "disco cheio")
        self.page.click("#save-streamer")
        self.assertEqual(self.page.wait_notice(),
                         ["toast-error", "\u2715", "Erro ao salvar perfil."])
        self.assertEqual(self.js("[document.getElementById('save-streamer').textContent,"
                                 " document.getElementById('save-streamer').disabled]"),
                         ["Salvar", False])

    def test_overlapping_saves_bring_the_buttons_own_label_back(self):
        label = "document.getElementById('save-streamer').textContent"
        for first, second in ((("resolve", {"username": "a"}), ("resolve", {"username": "b"})),
                              (("reject", "falhou"), ("resolve", {"username": "b"}))):
            with self.subTest(first=first[0], second=second[0]):
                self.load()
                self.page.answer("set_streamer", "hold")
                self.page.clear_calls()
                # "Enter" starts a second save while the first still shows.
                self.page.keys_into("#streamer-input", webdriver_keys("Enter"))
                self.page.wait_for_call("set_streamer")
                self.page.keys_into("#streamer-input", webdriver_keys("Enter"))
                self.page.wait_js("window.velmora && %s === 'Salvando\u2026'" % label)
                self.page.release("set_streamer", *first)
                self.page.release("set_streamer", *second)
                self.page.wait_js("%s === '\u2713 Salvo'" % label)
                self.page.wait_js("%s === 'Salvar' && !document.getElementById('save-streamer')"
                                  ".disabled" % label, timeout=3)
                time.sleep(1.5)  # every restore timer has run by now
                self.assertEqual(self.js(label), "Salvar")

    def test_typing_without_saving_shows_at_the_next_redraw_and_a_running_game_wins(self):
        self.load()
        self.js("document.getElementById('streamer-input').value = '@novo'")
        self.assertEqual(self.profile()[0], "Streamer")
        self.page.type_into("#search", "a")  # a search redraws
        self.assertEqual(self.profile()[0], "@novo")
        self.page.answer("catalog", "resolve", library(
            kestrom=dict(installed=True, version="1.0.0", running=True)))
        self.page.emit("catalog-changed", None)
        self.page.wait_js("catalog[3].running === true")
        self.assertEqual(self.profile(), ["@novo", " Jogando: Kestrom Vailen", "dot-running",
                                          "online-indicator indicator-running", False])


class Guide(PageTest):
    def test_open_all_and_close_all(self):
        self.load()
        self.page.click('nav button[data-view="restrictions"]')
        self.js("document.querySelectorAll('.guide-section')[2].open = true")
        self.page.click("#expand-guide")
        self.assertEqual(self.js("Array.from(document.querySelectorAll('.guide-section'))"
                                 ".every(function (s) { return s.open; })"), True)
        self.assertEqual(self.js("document.getElementById('expand-guide').textContent"),
                         "Fechar todos")
        self.page.shot("guide")
        self.page.click("#expand-guide")
        self.assertEqual(self.js("Array.from(document.querySelectorAll('.guide-section'))"
                                 ".some(function (s) { return s.open; })"), False)
        self.assertEqual(self.js("document.getElementById('expand-guide').textContent"),
                         "Abrir todos")

    def test_the_pdf_guide_button(self):
        self.load()
        self.page.click('nav button[data-view="restrictions"]')
        button = "document.getElementById('download-guide')"
        label = self.js(button + ".textContent")
        self.page.answer("download_guide", "hold")
        self.page.click("#download-guide")
        self.assertEqual([self.js(button + ".textContent"), self.js(button + ".disabled")],
                         ["Salvando\u2026", True])
        self.page.release("download_guide", "resolve",
                          {"path": "/home/ana/Downloads/GUIA-DE-LIVES-VELMORA-GAMES.pdf",
                           "saved": True})
        self.assertEqual(self.page.wait_notice(),
                         ["toast-success", "\u2713", "Guia salvo na pasta escolhida."])
        self.assertEqual([self.js(button + ".textContent"), self.js(button + ".disabled")],
                         [label, False])
        self.page.answer("download_guide", "reject", "Pasta de Downloads n\u00e3o encontrada.")
        self.page.click("#download-guide")
        self.assertEqual(self.page.wait_notice("N\u00e3o foi poss\u00edvel salvar o guia. "
                                               "Tente outra pasta."),
                         ["toast-error", "\u2715",
                          "N\u00e3o foi poss\u00edvel salvar o guia. Tente outra pasta."])

    def test_the_manual_button(self):
        self.load()
        self.page.answer("help", "resolve", None)
        self.page.click('nav button[data-view="about"]')
        self.page.click(".manual")
        self.page.wait_for_call("help")
        time.sleep(0.3)
        self.assertEqual(self.page.notices(), [])


class Look(PageTest):
    def layout(self):
        return self.js(
            "[innerWidth, document.querySelector('aside').getBoundingClientRect().width,"
            " getComputedStyle(document.getElementById('featured-dots')).display,"
            " document.getElementById('featured-carousel').getBoundingClientRect().height,"
            " getComputedStyle(document.querySelector('main')).marginLeft]")

    def test_narrow_at_1100_and_wide_at_1101(self):
        self.load()
        self.page.resize(1100, 850)
        self.assertEqual(self.layout(), [1100, 210, "none", 270, "210px"])
        self.page.shot("narrow-1100")
        self.page.resize(1101, 850)
        self.assertEqual(self.layout(), [1101, 250, "flex", 290, "250px"])

    def test_a_disabled_primary_button_is_dimmed_with_the_wait_cursor_and_no_shadow(self):
        self.load(state="hold")
        look = self.js(
            "Array.from(document.querySelectorAll('#cards .btn-action, #featured')).map("
            " function (b) { var s = getComputedStyle(b);"
            "  return [b.disabled, s.opacity, s.cursor, s.boxShadow]; })")
        self.assertEqual(len(look), 12)
        for row in look:
            self.assertEqual(row, [True, "0.6", "wait", "none"])
        self.page.release("launcher_update_state", "resolve", {"message": "ok"})
        self.page.wait_js("!startupBusy")
        self.page.wait_js("getComputedStyle(document.getElementById('featured')).opacity === '1'")

    def test_a_focused_field_has_the_focus_outline(self):
        # A text field shows its focus ring however it got the focus; the
        # boxes around the two fields must not take it away.
        self.load()
        for css in ("#search", "#streamer-input"):
            with self.subTest(css=css):
                self.assertEqual(self.js(
                    "(function (e) { e.focus(); var s = getComputedStyle(e);"
                    " return [document.activeElement === e, e.matches(':focus-visible'),"
                    " s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset]; })"
                    "(document.querySelector(arguments[0]))", css),
                    [True, True, "solid", "2px", "rgb(192, 132, 252)", "3px"])

    def test_the_hidden_attribute_wins_over_any_display_rule(self):
        self.load()
        self.assertEqual(self.js(
            "['empty', 'global-progress', 'activity-indicator', 'notice', 'storage'].map("
            " function (id) { return getComputedStyle(document.getElementById(id)).display; })"),
            ["none"] * 5)
        self.assertEqual(self.js(
            "var c = document.getElementById('cards'); c.hidden = true;"
            "var d = getComputedStyle(c).display; c.hidden = false;"
            "return [d, getComputedStyle(c).display];", raw=True), ["none", "grid"])

    def test_state_colours_win_over_the_primary_look(self):
        self.load(library(zerlin=dict(installed=True, version="1.0.0"),
                          movask=dict(installed=True, version="1.0.0", update=True),
                          talvero=dict(installed=True, version="1.0.0", running=True)))
        look = self.js(
            "['zerlin', 'movask', 'talvero', 'kestrom'].map(function (id) {"
            " var s = getComputedStyle(document.querySelector("
            "   '#cards .card[data-id=\"' + id + '\"] .btn-action'));"
            " return [s.backgroundImage.indexOf('rgb(124, 58, 237)') >= 0,"
            "         s.backgroundImage.indexOf('rgb(217, 119, 6)') >= 0,"
            "         s.backgroundImage.indexOf('rgb(2, 132, 199)') >= 0,"
            "         s.color]; })")
        self.assertEqual(look, [[True, False, False, "rgb(255, 255, 255)"],
                                [False, True, False, "rgb(255, 255, 255)"],
                                [False, False, False, "rgb(56, 189, 248)"],
                                [False, False, True, "rgb(255, 255, 255)"]])

    def test_notice_kinds_have_their_border(self):
        self.load()
        self.page.click(".manual")
        self.page.wait_notice()
        self.assertEqual(self.js("getComputedStyle(document.getElementById('notice'))"
                                 ".borderTopColor"), "rgba(168, 85, 247, 0.5)")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shots", default=os.environ.get("VELMORA_PAGE_SHOTS"))
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run the tests under xvfb-run")
        return 77
    PageSession.shots = ARGS.shots
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
