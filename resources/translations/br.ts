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
        <source>Upload video to server</source>
        <translation>Carregar o arquivo de vídeo no servidor</translation>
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
