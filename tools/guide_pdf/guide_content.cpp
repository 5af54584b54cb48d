/*
 * Holds the whole text of a Brazilian Portuguese guide to hosting interactive live streams as
 * constant data, with no function and no layout values. The text nests three deep: pages hold
 * numbered sections, and sections hold blocks, each tagged as paragraph, bullet or numbered item.
 * Names, title block and sources stand apart from the pages, so some facts are written more than
 * once and have to be changed together. Const objects at namespace scope are private to their file
 * unless an extern declaration comes first, so other files can link to these only while the header
 * that declares them is included here.
 */
#include "guide_content.hpp"

namespace guide {

// Capitals are typed into the string, so nothing has to convert case to get this form. The same
// name appears again in mixed case in kFooterName and at the start of kDocumentTitle. None of the
// three is built from another, so a rename has to touch all of them; the page texts further down
// don't mention the name.
const char* const kProductName = "VELMORA GAMES";
// Mixed-case form of the name, kept as its own constant because capitals can't be turned back into
// it without knowing where each word starts.
const char* const kFooterName = "Velmora Games";
// One-line title: the brand name, a spaced hyphen, then the two heading lines of kTitle joined by
// a space. "Guia de cuidados" and "para lives interativas" become "Guia de cuidados para lives
// interativas". The joining was done by hand, so a new wording in kTitle doesn't reach this string
// by itself.
const char* const kDocumentTitle = "Velmora Games - Guia de cuidados para lives interativas";
// ISO 8601 timestamp for the edition, where the final Z means UTC. It is a literal and not a clock
// reading, so the value is the same on every run. The closing note in kSources spells out the same
// month and year in Portuguese, so a new edition has to change both. Midnight UTC still falls on
// the previous day in Brazil, so converting this to local time before showing it would move the
// date back by one.
const char* const kEditionDate = "2026-12-19T00:00:00Z";

// The heading is already split into two lines, so the break falls between the phrases whatever the
// font width. The second member names four games in one string, separated by a bar with two spaces
// on each side. Section 11 has a bullet for each of the same four, in the same order, and its
// heading says "quatro jogos", so adding or dropping a game means editing this line, those bullets
// and that count. Members are matched by position, so their order has to follow the struct.
const TitleBlock kTitle = {
    {"Guia de cuidados", "para lives interativas"},
    "Zerlin Ostrune  |  Movask Prell  |  Talvero Gundar  |  Kestrom Vailen",
    "Orientações para preparar, conduzir e revisar transmissões com os nossos jogos.",
};

namespace {

// One-letter aliases keep the kind tag from crowding the text in the table below. The unnamed
// namespace keeps such short names local to this file, where they can't clash with others at link
// time. Every section opens with a paragraph, and a paragraph can also close a list, as in
// sections 12 and 14.
constexpr BlockKind P = BlockKind::paragraph;
// The strings carry no bullet mark, so the kind alone says that an item belongs to a list. In
// section 12 the bullets form one running sentence: five end in a semicolon and the sixth in a
// full stop, so an item added at the end needs the previous full stop turned into a semicolon.
constexpr BlockKind B = BlockKind::bullet;
// Used only in section 14. The strings hold no digits, so an item's number can come only from its
// place in the run, and reordering needs no text change. The paragraph before them promises "seis
// pontos", which has to match the six items.
constexpr BlockKind N = BlockKind::numbered;

}  // namespace

// Section numbers are typed in and run from 1 to 14 across the six pages without restarting.
// Section 13 mentions "seção 12" in its text, so inserting a section before 12 means renumbering
// the later ones and correcting that mention. The first page has a null heading, to be tested
// before use as text. Adjacent literals join with nothing between them, so each piece ends in a
// space, and a <b> pair may open in one piece and close in the next. The vector is filled at run
// time, so static initialisers in other files can't count on it.
const std::vector<Page> kPages = {
    {nullptr,
     {
         {1,
          "Uma transmissão que acontece de verdade",
          {
              {P,
               "Uma live interativa é conduzida por você. Enquanto as partidas rodam, narre o que "
               "está acontecendo, acompanhe quem está participando, comente as jogadas e anuncie "
               "os resultados de cada rodada. É a sua presença que transforma o jogo em "
               "transmissão."},
              {P,
               "Movimento na tela, sozinho, não atende às regras da plataforma. Uma live em que o "
               "jogo roda sem ninguém conduzindo pode ser tratada como conteúdo sem interação "
               "real, perder alcance ou ser encerrada. Se precisar se afastar, faça uma pausa "
               "anunciada ou encerre a transmissão."},
              {P,
               "Os personagens de demonstração que aparecem enquanto ninguém entrou na partida "
               "servem só para mostrar como o jogo funciona. <b>Nunca os apresente como "
               "espectadores reais</b>, não leia os nomes deles como se fossem pessoas do chat e "
               "não comemore vitórias deles como se alguém tivesse jogado."},
          }},
         {2,
          "Entrada pelo chat, com informação clara",
          {
              {P,
               "Antes de começar, confira se o perfil conectado ao jogo é o mesmo da transmissão "
               "e se os comentários estão chegando ao painel do jogo. Um comentário de teste "
               "feito por outra conta, alguns minutos antes da live, tira a dúvida."},
              {P,
               "Mostre na tela e diga em voz alta como participar: o que digitar no chat, o que "
               "acontece depois e quanto tempo dura a rodada. Repita a explicação, com "
               "naturalidade, sempre que chegarem pessoas novas."},
              {P,
               "Anuncie filas, limites de participantes e tempos de espera. Quem comentou e não "
               "entrou precisa saber o motivo: a partida pode estar cheia, a fila pode estar "
               "andando ou a entrada pode abrir só na próxima rodada. Informação clara evita "
               "frustração e pedidos repetidos no chat."},
          }},
     }},
    {"Interação e produção",
     {
         {3,
          "Explique a partida sem repetir pedidos",
          {
              {P,
               "Os avisos funcionam melhor quando acompanham o momento do jogo: a abertura da "
               "entrada, a largada, a reta final e o resultado. Fale do que está acontecendo e "
               "convide quem acabou de chegar para a próxima rodada."},
              {P,
               "Evite repetir pedidos de comentários, curtidas ou presentes. Frases em sequência "
               "como “comenta, curte, manda presente” cansam o público e podem ser vistas como "
               "pedido insistente de engajamento, o que as regras da plataforma desencorajam."},
              {P,
               "Ninguém deve se sentir pressionado. Participar é uma escolha de cada espectador, "
               "e a live precisa ser divertida também para quem só assiste."},
          }},
         {4,
          "Som, narração e gravações",
          {
              {P,
               "Equilibre música, efeitos sonoros e microfone do jeito que o programa de "
               "transmissão capta, e não só como você ouve no fone. Faça uma gravação curta de "
               "teste e confira se a sua voz fica clara por cima da trilha e dos efeitos do "
               "jogo."},
              {P,
               "Vinhetas e falas gravadas podem abrir ou fechar um bloco, mas <b>não podem fingir "
               "respostas a espectadores</b> nem anunciar acontecimentos que não ocorreram. Quem "
               "responde ao chat é você, ao vivo."},
          }},
         {5,
          "Organize a cena no LIVE Studio ou OBS",
          {
              {P,
               "Capture a janela de transmissão do jogo e deixe o painel de controle fora da "
               "captura. O painel tem botões de teste e configurações que o público não deve ver "
               "e que confundem quem assiste."},
              {P,
               "Posicione banner, ranking e câmera sem cobrir nomes, placares ou a ação da "
               "partida. Antes de entrar ao vivo, veja a cena na prévia do programa e ajuste o "
               "que estiver escondendo informação."},
              {P,
               "Ao trocar de jogo durante a live, confira a cena de novo: cada jogo tem o seu "
               "próprio layout, e um elemento que não atrapalhava no anterior pode cobrir o "
               "placar do seguinte."},
          }},
     }},
    {"Presentes, testes e materiais",
     {
         {6,
          "Presentes: efeitos claros e eventos reais",
          {
              {P,
               "Cada efeito de presente na tela deve corresponder ao presente que foi realmente "
               "recebido e à regra configurada no jogo. Explique quais presentes têm efeito e o "
               "que cada um faz, para que ninguém seja surpreendido."},
              {P,
               "<b>Não prometa vitórias, dinheiro, renda ou recompensas</b> em troca de "
               "presentes. Presentes são opcionais: não pressione o público, não condicione a "
               "partida a eles e agradeça sem cobrar de quem ainda não enviou."},
              {P,
               "Se um efeito falhar ou não aparecer, diga isso ao público em vez de repeti-lo à "
               "mão: o que aparece na tela tem de ser o que de fato aconteceu."},
          }},
         {7,
          "Simulação fica no teste",
          {
              {P,
               "Os botões de teste e os poderes manuais existem para conferir a configuração "
               "antes da live, ou para uma demonstração claramente anunciada como tal."},
              {P,
               "Durante a transmissão, <b>nunca mostre uma ação simulada como se fosse um "
               "presente real</b>. Se precisar demonstrar um efeito, diga em voz alta que é uma "
               "demonstração e deixe isso visível na tela enquanto ela durar."},
              {P,
               "Depois dos testes, confira se o modo de teste foi desligado e se o painel voltou "
               "a receber apenas os eventos da live. Um teste esquecido pode disparar efeitos "
               "que ninguém enviou."},
          }},
         {8,
          "Música, imagens e direitos de uso",
          {
              {P,
               "Use apenas músicas, efeitos sonoros, cenários e imagens que você tem autorização "
               "para transmitir. Trilhas conhecidas tocadas sem licença podem silenciar a live, "
               "derrubar a gravação ou gerar uma restrição na conta."},
              {P,
               "Prefira bibliotecas de áudio liberadas para transmissão e guarde o comprovante da "
               "licença de tudo o que usar, inclusive das imagens do banner e do fundo da cena."},
              {P,
               "Personagens, marcas e vídeos de terceiros seguem a mesma regra: use material "
               "próprio, do jogo ou de bancos com licença clara para transmissão ao vivo."},
          }},
     }},
    {"Autenticidade e moderação",
     {
         {9,
          "Automação da partida e autenticidade",
          {
              {P,
               "Automatizar rodadas, placares e as reações do jogo aos comentários e presentes "
               "faz parte da experiência e está tudo bem. O que não pode ser automatizado é o "
               "público."},
              {P,
               "<b>Nunca fabrique curtidas, comentários, espectadores, presentes ou "
               "seguidores</b>, nem use contas próprias, programas ou serviços pagos para inflar "
               "números. Além de contrariar as regras da plataforma, isso tira a graça do jogo "
               "para quem participa de verdade."},
              {P,
               "Ferramentas que respondem a eventos reais, como um placar que sobe a cada "
               "comentário, são bem-vindas. Ferramentas que criam eventos, como comentários "
               "automáticos de contas suas ou espectadores simulados, não são."},
              {P,
               "Se alguém oferecer pacotes de seguidores, curtidas ou visualizações para a sua "
               "live, recuse. Esse tipo de atividade é detectado e pode restringir a conta "
               "inteira, não só a transmissão."},
          }},
         {10,
          "Modere o que aparece na tela",
          {
              {P,
               "O jogo mostra nomes, comentários, imagens e sons que vêm do público. Use as "
               "ferramentas de moderação da plataforma, como palavras filtradas e moderadores de "
               "confiança, e tire da tela o que for ofensivo assim que aparecer."},
              {P,
               "Combine com os moderadores, antes da live, o que deve ser removido e quem pode "
               "ser silenciado. Nomes de participantes também aparecem na tela: um nome ofensivo "
               "sai da partida, mesmo no meio da rodada."},
              {P,
               "Não mostre dados pessoais de ninguém, nem os seus, e não leia em voz alta "
               "comentários que exponham outras pessoas."},
              {P,
               "Deixe claro que Talvero Gundar é entretenimento. <b>Nunca use a partida para "
               "apresentar acusações inventadas ou afirmações políticas falsas como se fossem "
               "fatos</b>, nem para expor pessoas reais ao ridículo."},
          }},
     }},
    {"Rotina dos jogos e preparação",
     {
         {11,
          "Ritmo e variedade nos quatro jogos",
          {
              {P,
               "Planeje ciclos fáceis de acompanhar: entrada, partida, resultado, ranking e "
               "próxima rodada. Rodadas curtas, com uma pausa breve entre elas, ajudam quem "
               "acabou de chegar a entender o jogo. Alterne os jogos para manter a live "
               "variada."},
              {B,
               "<b>Zerlin Ostrune:</b> anuncie antes da largada quais presentes mudam a pista e "
               "mostre o efeito quando ele acontecer."},
              {B,
               "<b>Movask Prell:</b> leia a pergunta em voz alta e dê tempo para o chat "
               "responder antes de revelar a resposta."},
              {B,
               "<b>Talvero Gundar:</b> apresente os times no começo e mostre o placar dos dois "
               "lados ao fim de cada batalha."},
              {B,
               "<b>Kestrom Vailen:</b> comente as capturas raras e chame pelo nome quem fez a "
               "escolha vencedora."},
          }},
         {12,
          "Confira antes de apertar “Transmitir”",
          {
              {P, "Uma lista rápida para cada início de live:"},
              {B,
               "o perfil conectado é o da transmissão e os comentários chegam ao painel do "
               "jogo;"},
              {B, "a cena está montada, com o painel de controle fora da captura;"},
              {B, "música, efeitos e microfone estão equilibrados na captura;"},
              {B, "presentes e curtidas foram testados em ambiente de teste, nunca ao vivo;"},
              {B, "a conexão está estável e o computador não vai se atualizar durante a live;"},
              {B, "os jogos estão atualizados e abrem sem erro."},
              {P,
               "<b>Nunca atualize um jogo no meio da transmissão.</b> Se aparecer uma "
               "atualização, termine a live, atualize e confira a lista de novo antes de voltar."},
          }},
     }},
    {"Restrições e revisão final",
     {
         {13,
          "Se chegar uma restrição",
          {
              {P,
               "Leia o motivo exato informado pela plataforma antes de reagir. Guarde o aviso e "
               "faça uma captura de tela com a data e o horário."},
              {P,
               "Corrija a causa antes da próxima live e, se achar que a decisão foi um engano, "
               "recorra pelo canal oficial da própria plataforma. Não abra transmissões em outra "
               "conta para contornar a restrição."},
              {P,
               "Se a restrição veio de uma música ou de uma imagem, troque o material em todas "
               "as cenas, não só na que foi apontada, e revise a lista da seção 12 antes de "
               "voltar ao ar."},
          }},
         {14,
          "Revisão rápida para cada transmissão",
          {
              {P, "Antes e depois de cada live, passe por estes seis pontos:"},
              {N, "<b>Conteúdo real:</b> você narrou, acompanhou e conduziu as partidas?"},
              {N, "<b>Regras claras:</b> o público sabia como entrar e o que cada presente faz?"},
              {N, "<b>Eventos autênticos:</b> todo efeito na tela veio de um evento real?"},
              {N, "<b>Produção:</b> cena, som, nomes e ranking estavam legíveis?"},
              {N, "<b>Conduta:</b> a moderação funcionou e ninguém foi pressionado?"},
              {N, "<b>Resposta:</b> avisos e restrições foram lidos e tratados?"},
              {P,
               "Anote o que deu certo, o que deu errado e o que vai mudar na próxima live. "
               "Pequenos ajustes a cada transmissão evitam a maior parte dos problemas."},
          }},
     }},
};

// Each entry pairs a visible label with its address, in that order; both are strings, so a swapped
// pair would still compile. The guidelines address writes the locale with a hyphen and the help
// centre ones with an underscore, so copy an address whole and don't adapt one from another. The
// last member is a single note made of two joined literals, and its final sentence repeats the
// month and year of kEditionDate in words.
const Sources kSources = {
    "Consulte as fontes oficiais",
    {{
        {"Diretrizes: integridade e autenticidade",
         "https://www.tiktok.com/community-guidelines/pt-BR/integrity-authenticity"},
        {"Presentes em LIVE - Central de Ajuda",
         "https://support.tiktok.com/pt_BR/live-gifts-wallet/tiktok-live/live-gifts-on-tiktok"},
        {"Direitos autorais - Central de Ajuda",
         "https://support.tiktok.com/pt_BR/safety-hc/account-and-user-safety/copyright"},
    }},
    "As regras das plataformas mudam com o tempo: confira sempre a versão atual nas fontes "
    "oficiais. Edição de dezembro de 2026.",
};

}  // namespace guide
