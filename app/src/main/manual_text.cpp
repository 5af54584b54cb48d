#include "main/manual_text.hpp"

namespace velmora {
namespace {

// The paths are written the way the user finds them in Windows Explorer.
constexpr std::string_view kManual =
    "VELMORA GAMES\r\n"
    "\r\n"
    "DOWNLOADS E ATUALIZAÇÕES\r\n"
    "O launcher verifica as versões dos jogos sempre que é aberto.\r\n"
    "Você também pode clicar em \"Verificar atualizações\" quando quiser.\r\n"
    "Quando um jogo tem atualização, ela aparece no botão \"Atualizar\" do jogo.\r\n"
    "Feche o jogo antes de instalar a atualização dele.\r\n"
    "Sem internet, ou se algo falhar, a versão instalada continua disponível.\r\n"
    "Para baixar jogos e atualizações é preciso estar conectado à internet.\r\n"
    "Os pacotes têm assinatura e verificação de integridade. Se um download falhar, o jogo "
    "instalado continua como estava.\r\n"
    "Os jogos baixados ficam em %APPDATA%\\Velmora Games Launcher\\games.\r\n"
    "As atualizações do launcher ficam em %APPDATA%\\Velmora Games Launcher\\launcher.\r\n"
    "Essas instalações são compartilhadas por todas as versões do launcher.\r\n"
    "\r\n"
    "TRANSMISSÃO\r\n"
    "No TikTok LIVE Studio, capture a janela do jogo ou a tela da transmissão.\r\n"
    "Fechar o launcher não fecha os jogos: eles continuam abertos.\r\n";

}  // namespace

std::string_view manual_text() {
  return kManual;
}

}  // namespace velmora
