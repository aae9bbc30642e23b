<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>CropCtrl</name>
    <message>
        <source>Can not save file</source>
        <translation>Impossível guardar o arquivo</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Limpar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Falta</translation>
    </message>
    <message>
        <source>Finishing...</source>
        <translation>Finalizando...</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Gravar</translation>
    </message>
    <message>
        <source>Record with sound</source>
        <translation>Gravar com áudio</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save video to computer</source>
        <translation>Guardar o arquivo de vídeo no computador</translation>
    </message>
    <message>
        <source>Select the area</source>
        <translation>Selecionar área</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partilhar</translation>
    </message>
    <message>
        <source>Share to facebook</source>
        <translation>Partilhar em Facebook</translation>
    </message>
    <message>
        <source>Share to google+</source>
        <translation>Partilhar em Google+</translation>
    </message>
    <message>
        <source>Share to twitter</source>
        <translation>Partilhar em Twitter</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Parar gravação</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Retomar</translation>
    </message>
    <message>
        <source>Upload video to server</source>
        <translation>Carregar o arquivo de vídeo no servidor</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Cortar</translation>
    </message>
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>History</source>
        <translation>História</translation>
    </message>
    <message>
        <source>There are no items</source>
        <translation>Não existe pontos</translation>
    </message>
</context>
<context>
    <name>HistoryWidgetItem</name>
    <message>
        <source>Copy to clipboard</source>
        <translation>Copiar para área de transferência</translation>
    </message>
    <message>
        <source>Open link in browser</source>
        <translation>Abrir hiperligação em navegador</translation>
    </message>
    <message>
        <source>Remove record</source>
        <translation>Apagar gravação</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>the stored upload key is not a valid key</source>
        <translation>a chave de envio guardada não é uma chave válida</translation>
    </message>
    <message>
        <source>The recording is kept in %1</source>
        <translation>A gravação fica guardada em %1</translation>
    </message>
    <message>
        <source>too many uploads</source>
        <translation>envios demais</translation>
    </message>
    <message>
        <source>The upload service refused the upload for now: %1</source>
        <translation>O serviço de envio recusou o envio por agora: %1</translation>
    </message>
    <message>
        <source>The upload service refused this computer&apos;s upload key: it is wrong or was revoked. Store a valid one with: vidlark --set-upload-key</source>
        <translation>O serviço de envio recusou a chave de envio deste computador: está errada ou foi revogada. Guarde uma válida com: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key, and none could be read from the desktop&apos;s secret store: %1</source>
        <translation>Este serviço de envio só aceita envios com uma chave de envio, e não foi possível ler nenhuma do cofre de segredos do ambiente de trabalho: %1</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: vidlark --set-upload-key</source>
        <translation>Este serviço de envio só aceita envios com uma chave de envio. Peça uma a quem o administra e guarde-a com: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>History</source>
        <translation>História</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Lingua de interface</translation>
    </message>
    <message>
        <source>Record video</source>
        <translation>Gravar vídeo</translation>
    </message>
    <message>
        <source>Service temporarily not working. Please try again later</source>
        <translation>Serviço temporariamente indisponível. Por favor, tente mais tarde</translation>
    </message>
    <message>
        <source>No recording to pause or resume</source>
        <translation>Não há gravação para pausar ou retomar</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/esconder o botão de gravação</translation>
    </message>
    <message>
        <source>Upload error</source>
        <translation>Erro de carregamento</translation>
    </message>
    <message>
        <source>Video link copied to clipboard</source>
        <translation>O link de vídeo está copiado em área de transferência</translation>
    </message>
    <message>
        <source>Click here to copy the video link</source>
        <translation>Clique aqui para copiar o link de vídeo</translation>
    </message>
    <message>
        <source>use PrintScreen button</source>
        <translation>Utilizar botão PrintScreen</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Configurações...</translation>
    </message>
</context>
<context>
    <name>ProgressWidget</name>
    <message>
        <source>Loading, please wait...</source>
        <translation>Descarregamento está em curso, aguarde, por favor...</translation>
    </message>
</context>
<context>
    <name>SnapshotButton</name>
    <message>
        <source>Press to record video</source>
        <translation>Pressione para gravar o vídeo</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/esconder o botão de gravação</translation>
    </message>
</context>
<context>
    <name>TrimWindow</name>
    <message>
        <source>Trim recording</source>
        <translation>Recortar gravação</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproduzir</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Start %1, end %2, length %3</source>
        <translation>Início %1, fim %2, duração %3</translation>
    </message>
    <message>
        <source>Reading the recording...</source>
        <translation>Lendo a gravação...</translation>
    </message>
    <message>
        <source>Cannot open the recording: %1</source>
        <translation>Não é possível abrir a gravação: %1</translation>
    </message>
    <message>
        <source>Trimming...</source>
        <translation>Recortando...</translation>
    </message>
    <message>
        <source>The recording was left as it was.</source>
        <translation>A gravação ficou como estava.</translation>
    </message>
    <message>
        <source>Cannot trim the recording: %1</source>
        <translation>Não é possível recortar a gravação: %1</translation>
    </message>
</context>
<context>
    <name>UploadKeyStore</name>
    <message>
        <source>This is not an upload key: it may hold only letters, digits and . _ ~ + / - =</source>
        <translation>Isto não é uma chave de envio: só pode conter letras, algarismos e . _ ~ + / - =</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>%1 settings</source>
        <translation>Configurações do %1</translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <source>General</source>
        <translation>Geral</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Idioma:</translation>
    </message>
    <message>
        <source>Show the record button</source>
        <translation>Mostrar o botão de gravação</translation>
    </message>
    <message>
        <source>Key:</source>
        <translation>Tecla:</translation>
    </message>
    <message>
        <source>Print Screen starts a recording.</source>
        <translation>A tecla Print Screen inicia uma gravação.</translation>
    </message>
    <message>
        <source>To start and stop recordings with a key, add a shortcut in the desktop&apos;s keyboard settings that runs: %1</source>
        <translation>Para iniciar e parar gravações com uma tecla, adicione nas configurações de teclado da área de trabalho um atalho que execute: %1</translation>
    </message>
</context>
<context>
    <name>ServicePage</name>
    <message>
        <source>Upload service</source>
        <translation>Serviço de envio</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Endereço:</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>&amp;Verificar</translation>
    </message>
    <message>
        <source>Upload key:</source>
        <translation>Chave de envio:</translation>
    </message>
    <message>
        <source>Type or paste a new key, then press Enter</source>
        <translation>Digite ou cole uma chave nova e pressione Enter</translation>
    </message>
    <message>
        <source>Type the address of the upload service, for example https://videos.example.org</source>
        <translation>Digite o endereço do serviço de envio, por exemplo https://videos.example.org</translation>
    </message>
    <message>
        <source>An address has no spaces inside.</source>
        <translation>Um endereço não tem espaços.</translation>
    </message>
    <message>
        <source>The address must start with http:// or https://</source>
        <translation>O endereço deve começar com http:// ou https://</translation>
    </message>
    <message>
        <source>No user name or password in the address: it would be stored in the clear. Use an upload key.</source>
        <translation>Sem nome de usuário nem senha no endereço: seria guardado sem criptografia. Use uma chave de envio.</translation>
    </message>
    <message>
        <source>The address has no host name.</source>
        <translation>O endereço não tem nome de host.</translation>
    </message>
    <message>
        <source>This host name is not valid.</source>
        <translation>Este nome de host não é válido.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <translation>A porta deve ser um número de 1 a 65535.</translation>
    </message>
    <message>
        <source>The address may not hold ? or #: the service&apos;s paths are added to it.</source>
        <translation>O endereço não pode conter ? nem #: os caminhos do serviço são acrescentados a ele.</translation>
    </message>
    <message>
        <source>Storing the key...</source>
        <translation>Guardando a chave...</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Verificando...</translation>
    </message>
    <message>
        <source>The upload key is stored in the desktop&apos;s secret store.</source>
        <translation>A chave de envio está guardada no cofre de senhas da área de trabalho.</translation>
    </message>
    <message>
        <source>The upload key could not be stored: %1</source>
        <translation>Não foi possível guardar a chave de envio: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s secret store could not be read: %1</source>
        <translation>Não foi possível ler o cofre de senhas da área de trabalho: %1</translation>
    </message>
    <message>
        <source>An upload key is stored for this address (not shown).</source>
        <translation>Há uma chave de envio guardada para este endereço (não é mostrada).</translation>
    </message>
    <message>
        <source>No upload key is stored for this address.</source>
        <translation>Não há nenhuma chave de envio guardada para este endereço.</translation>
    </message>
</context>
<context>
    <name>ServiceCheck</name>
    <message>
        <source>This is a Vidlark upload service, and it takes uploads from this computer.</source>
        <translation>É um serviço de envio do Vidlark e aceita envios deste computador.</translation>
    </message>
    <message>
        <source>Nothing answers at this address (connection refused). Check the address and whether the service runs.</source>
        <translation>Nada responde neste endereço (conexão recusada). Verifique o endereço e se o serviço está rodando.</translation>
    </message>
    <message>
        <source>No computer is known by the name %1 (host not found).</source>
        <translation>Nenhum computador é conhecido pelo nome %1 (host não encontrado).</translation>
    </message>
    <message>
        <source>No answer within %1 seconds.</source>
        <translation>Sem resposta em %1 segundos.</translation>
    </message>
    <message>
        <source>Something answers at this address, but it is not a Vidlark upload service (%1).</source>
        <translation>Algo responde neste endereço, mas não é um serviço de envio do Vidlark (%1).</translation>
    </message>
    <message>
        <source>The secure connection failed: %1</source>
        <translation>A conexão segura falhou: %1</translation>
    </message>
    <message>
        <source>This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one.</source>
        <translation>Este serviço só aceita envios com uma chave de envio, e não há nenhuma guardada para ele. Peça uma a quem o administra.</translation>
    </message>
    <message>
        <source>The service refused the upload key: it is wrong or was revoked.</source>
        <translation>O serviço recusou a chave de envio: ela está errada ou foi revogada.</translation>
    </message>
    <message>
        <source>The service refuses uploads: %1</source>
        <translation>O serviço recusa envios: %1</translation>
    </message>
    <message>
        <source>The service could not be reached: %1</source>
        <translation>Não foi possível alcançar o serviço: %1</translation>
    </message>
</context>
<context>
    <name>RecordingPage</name>
    <message>
        <source>Recording</source>
        <translation>Gravação</translation>
    </message>
    <message>
        <source>Frames per second:</source>
        <translation>Quadros por segundo:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualidade:</translation>
    </message>
    <message>
        <source>Smaller file</source>
        <translation>Arquivo menor</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>Equilibrada</translation>
    </message>
    <message>
        <source>Sharper</source>
        <translation>Mais nítida</translation>
    </message>
    <message>
        <source>Constant frame rate, for video editors</source>
        <translation>Taxa de quadros constante, para editores de vídeo</translation>
    </message>
    <message>
        <source>Show clicks</source>
        <translation>Mostrar cliques</translation>
    </message>
    <message>
        <source>On Wayland no program sees clicks outside its own windows, so clicks cannot be shown.</source>
        <translation>No Wayland nenhum programa vê os cliques fora das próprias janelas, então eles não podem ser mostrados.</translation>
    </message>
    <message>
        <source>Sound format:</source>
        <translation>Formato de som:</translation>
    </message>
    <message>
        <source>Videos folder:</source>
        <translation>Pasta de vídeos:</translation>
    </message>
    <message>
        <source>Videos folder</source>
        <translation>Pasta de vídeos</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Escolher...</translation>
    </message>
    <message>
        <source>Type the folder where recordings are saved.</source>
        <translation>Digite a pasta onde as gravações são salvas.</translation>
    </message>
    <message>
        <source>Type the whole path, starting with /</source>
        <translation>Digite o caminho completo, começando com /</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Esta pasta não existe.</translation>
    </message>
    <message>
        <source>This is a file, not a folder.</source>
        <translation>É um arquivo, não uma pasta.</translation>
    </message>
    <message>
        <source>You may not write into this folder.</source>
        <translation>Você não tem permissão para gravar nesta pasta.</translation>
    </message>
    <message>
        <source>Countdown before recording:</source>
        <translation>Contagem regressiva antes de gravar:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nenhuma</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 segundos</translation>
    </message>
</context>
<context>
    <name>SoundSettings</name>
    <message>
        <source>The setting &quot;%1&quot; holds &quot;%2&quot;, which cannot be used; &quot;%3&quot; is used instead.</source>
        <translation>A configuração &quot;%1&quot; contém &quot;%2&quot;, que não pode ser usado; &quot;%3&quot; é usado no lugar.</translation>
    </message>
    <message>
        <source>The sound settings cannot be written to %1.</source>
        <translation>Não é possível gravar as configurações de som em %1.</translation>
    </message>
</context>
<context>
    <name>SoundDeviceBox</name>
    <message>
        <source>Microphone</source>
        <translation>Microfone</translation>
    </message>
    <message>
        <source>Desktop sound</source>
        <translation>Som da área de trabalho</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Dispositivo:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Nível:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Padrão</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Padrão (%1)</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (não conectado)</translation>
    </message>
    <message>
        <source>No sound server is reachable (%1).</source>
        <translation>Nenhum servidor de som está acessível (%1).</translation>
    </message>
    <message>
        <source>This device is not connected.</source>
        <translation>Este dispositivo não está conectado.</translation>
    </message>
    <message>
        <source>The level cannot be measured (%1).</source>
        <translation>Não é possível medir o nível (%1).</translation>
    </message>
</context>
<context>
    <name>SoundSettingsPane</name>
    <message>
        <source>Sound</source>
        <translation>Som</translation>
    </message>
    <message>
        <source>Record sound from:</source>
        <translation>Gravar o som de:</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Sem som</translation>
    </message>
    <message>
        <source>The microphone</source>
        <translation>O microfone</translation>
    </message>
    <message>
        <source>The desktop sound</source>
        <translation>O som da área de trabalho</translation>
    </message>
    <message>
        <source>The microphone and the desktop sound</source>
        <translation>O microfone e o som da área de trabalho</translation>
    </message>
</context>
</TS>
