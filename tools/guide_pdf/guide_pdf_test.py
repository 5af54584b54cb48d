#!/usr/bin/env python3
"""Checks the streaming guide that the build drew, with poppler's tools.

  guide_pdf_test.py --guide <built PDF> --generator <guide_pdf program>

Six A4 pages of PDF 1.4, the document title, both fonts embedded as subsets,
every heading on the page it belongs to, the three links, and the same bytes
from a second run of the generator.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

TITLE = "Velmora Games - Guia de cuidados para lives interativas"

# Page by page: what must be read there, in this order.
PAGES = {
    1: ["Guia de cuidados", "para lives interativas",
        "Orientações para preparar, conduzir e revisar transmissões com os nossos jogos.",
        "Uma transmissão que acontece de verdade",
        "Entrada pelo chat, com informação clara"],
    2: ["Interação e produção",
        "Explique a partida sem repetir pedidos",
        "Som, narração e gravações",
        "Organize a cena no LIVE Studio ou OBS"],
    3: ["Presentes, testes e materiais",
        "Presentes: efeitos claros e eventos reais",
        "Simulação fica no teste",
        "Música, imagens e direitos de uso"],
    4: ["Autenticidade e moderação",
        "Automação da partida e autenticidade",
        "Modere o que aparece na tela"],
    5: ["Rotina dos jogos e preparação",
        "Ritmo e variedade nos quatro jogos",
        "Confira antes de apertar \u201cTransmitir\u201d"],
    6: ["Restrições e revisão final",
        "Se chegar uma restrição",
        "Revisão rápida para cada transmissão",
        "Consulte as fontes oficiais",
        "Diretrizes: integridade e autenticidade",
        "Presentes em LIVE - Central de Ajuda",
        "Direitos autorais - Central de Ajuda"],
}
SECTION_NUMBERS = {1: [1, 2], 2: [3, 4, 5], 3: [6, 7, 8], 4: [9, 10], 5: [11, 12], 6: [13, 14]}
GAMES_LINE = re.compile(r"Zerlin Ostrune\s*\|\s*Movask Prell\s*\|\s*Talvero Gundar\s*\|\s*Kestrom Vailen")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def page_text(pdf, number):
    text = run("pdftotext", "-enc", "UTF-8", "-f", str(number), "-l", str(number), pdf, "-")
    return [re.sub(r"\s+", " ", line).strip() for line in text.splitlines() if line.strip()]


def check_document_information(pdf):
    info = run("pdfinfo", "-f", "1", "-l", "6", pdf)
    fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
    fields = {key.strip(): value.strip() for key, value in fields.items()}
    check(fields.get("Pages") == "6", f"pages: {fields.get('Pages')}")
    check(fields.get("PDF version") == "1.4", f"PDF version: {fields.get('PDF version')}")
    check(fields.get("Title") == TITLE, f"title: {fields.get('Title')!r}")
    for number in range(1, 7):
        size = fields.get(f"Page{number:5d} size", "")
        check(size == "595.28 x 841.89 pts (A4)", f"page {number} size: {size!r}")
    check(fields.get("Encrypted") == "no", "the guide is encrypted")


def check_fonts(pdf):
    rows = run("pdffonts", pdf).splitlines()[2:]
    names = set()
    for row in rows:
        columns = row.split()
        # name type [type...] encoding emb sub uni object id
        name, emb, sub = columns[0], columns[-5], columns[-4]
        names.add(name.split("+", 1)[-1])
        check(re.fullmatch(r"[A-Z]{6}\+.+", name) is not None, f"font {name} is not a subset")
        check(emb == "yes", f"font {name} is not embedded")
        check(sub == "yes", f"font {name} is not a subset")
    check(names == {"LiberationSans", "LiberationSans-Bold"}, f"fonts: {sorted(names)}")


def check_pages(pdf):
    for number, expected in PAGES.items():
        lines = page_text(pdf, number)
        position = -1
        for text in expected:
            try:
                found = lines.index(text, position + 1)
            except ValueError:
                failures.append(f"page {number}: missing or out of order: {text!r}")
                continue
            position = found
        check(lines[:1] == ["VELMORA GAMES"], f"page {number} header: {lines[:1]}")
        footer = " ".join(lines[-2:])
        check(re.fullmatch(rf"Velmora Games {number}\s*/\s*6", footer) is not None,
              f"page {number} footer: {footer!r}")
        numbers = [int(line) for line in lines if re.fullmatch(r"\d{1,2}", line)]
        check(numbers == SECTION_NUMBERS[number],
              f"page {number} section numbers: {numbers}")
    first = " ".join(page_text(pdf, 1))
    check(GAMES_LINE.search(first) is not None, "page 1: the line of the four games is missing")
    last = " ".join(page_text(pdf, 6))
    check(re.search(r"dezembro de 2026\.", last) is not None, "page 6: no edition date")


def check_links(pdf):
    with open(pdf, "rb") as f:
        data = f.read()
    check(data.startswith(b"%PDF-1.4\n"), "the file does not start with the PDF 1.4 header")
    links = re.findall(rb"/Subtype /Link", data)
    uris = re.findall(rb"/URI \((https://[^)]+)\)", data)
    check(len(links) == 3, f"{len(links)} link annotations")
    check(len(uris) == 3 and len(set(uris)) == 3, f"link addresses: {uris}")


def check_reproducible(pdf, generator):
    with tempfile.TemporaryDirectory() as folder:
        again = os.path.join(folder, "again.pdf")
        subprocess.run([generator, again], check=True)
        with open(pdf, "rb") as a, open(again, "rb") as b:
            check(a.read() == b.read(), "a second run of the generator wrote other bytes")
        check(sorted(os.listdir(folder)) == ["again.pdf"], "the generator left files behind")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--guide", required=True)
    parser.add_argument("--generator", required=True)
    args = parser.parse_args()

    check_document_information(args.guide)
    check_fonts(args.guide)
    check_pages(args.guide)
    check_links(args.guide)
    check_reproducible(args.guide, args.generator)

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the guide is as it should be")
    return 0


if __name__ == "__main__":
    sys.exit(main())
