<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>CropCtrl</name>
    <message>
        <source>Can not save file</source>
        <translation>No se puede guardar el archivo</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Finishing...</source>
        <translation>Terminando...</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Grabación</translation>
    </message>
    <message>
        <source>Record with sound</source>
        <translation>Grabación con sonido</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save video to computer</source>
        <translation>Guardar video en el ordenador</translation>
    </message>
    <message>
        <source>Select the area</source>
        <translation>Selecciona área</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>Share to facebook</source>
        <translation>Compartir en Facebook</translation>
    </message>
    <message>
        <source>Share to google+</source>
        <translation>Compartir en Google+</translation>
    </message>
    <message>
        <source>Share to twitter</source>
        <translation>Compartir en Twitter</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Parar la grabación</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reanudar</translation>
    </message>
    <message>
        <source>Upload video to server</source>
        <translation>Subir video al servidor</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Recortar</translation>
    </message>
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>History</source>
        <translation>Historia</translation>
    </message>
    <message>
        <source>There are no items</source>
        <translation>No hay ítems</translation>
    </message>
</context>
<context>
    <name>HistoryWidgetItem</name>
    <message>
        <source>Copy to clipboard</source>
        <translation>Copiar al portapapeles</translation>
    </message>
    <message>
        <source>Open link in browser</source>
        <translation>Abrir el enlace en el navegador</translation>
    </message>
    <message>
        <source>Remove record</source>
        <translation>Borrar la grabación</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>the stored upload key is not a valid key</source>
        <translation>la clave de subida guardada no es una clave válida</translation>
    </message>
    <message>
        <source>The recording is kept in %1</source>
        <translation>La grabación se conserva en %1</translation>
    </message>
    <message>
        <source>too many uploads</source>
        <translation>demasiadas subidas</translation>
    </message>
    <message>
        <source>The upload service refused the upload for now: %1</source>
        <translation>El servicio de subida rechazó la subida por ahora: %1</translation>
    </message>
    <message>
        <source>The upload service refused this computer&apos;s upload key: it is wrong or was revoked. Store a valid one with: vidlark --set-upload-key</source>
        <translation>El servicio de subida rechazó la clave de subida de este ordenador: es incorrecta o fue revocada. Guarde una válida con: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key, and none could be read from the desktop&apos;s secret store: %1</source>
        <translation>Este servicio de subida solo acepta subidas con una clave de subida, y no se pudo leer ninguna del almacén de secretos del escritorio: %1</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: vidlark --set-upload-key</source>
        <translation>Este servicio de subida solo acepta subidas con una clave de subida. Pida una a quien lo administra y guárdela con: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historia</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Idioma de la interfaz</translation>
    </message>
    <message>
        <source>Record video</source>
        <translation>Grabación del video</translation>
    </message>
    <message>
        <source>Service temporarily not working. Please try again later</source>
        <translation>Este servicio ahora no está disponible. Vuelve a intentarlo más tarde</translation>
    </message>
    <message>
        <source>No recording to pause or resume</source>
        <translation>No hay ninguna grabación que pausar o reanudar</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/Ocultar el botón de grabación</translation>
    </message>
    <message>
        <source>Upload error</source>
        <translation>Error de descarga</translation>
    </message>
    <message>
        <source>Video link copied to clipboard</source>
        <translation>El enlace al video fue copiado al portapapeles</translation>
    </message>
    <message>
        <source>Click here to copy the video link</source>
        <translation>Haga clic aquí para copiar el enlace al video</translation>
    </message>
    <message>
        <source>use PrintScreen button</source>
        <translation>Usar botón PrintScreen</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Configuración...</translation>
    </message>
</context>
<context>
    <name>ProgressWidget</name>
    <message>
        <source>Loading, please wait...</source>
        <translation>Cargando, por favor espere...</translation>
    </message>
</context>
<context>
    <name>SnapshotButton</name>
    <message>
        <source>Press to record video</source>
        <translation>Pulse para grabar el video</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/Ocultar el botón de grabación</translation>
    </message>
</context>
<context>
    <name>TrimWindow</name>
    <message>
        <source>Trim recording</source>
        <translation>Recortar grabación</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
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
        <translation>Inicio %1, fin %2, duración %3</translation>
    </message>
    <message>
        <source>Reading the recording...</source>
        <translation>Leyendo la grabación...</translation>
    </message>
    <message>
        <source>Cannot open the recording: %1</source>
        <translation>No se puede abrir la grabación: %1</translation>
    </message>
    <message>
        <source>Trimming...</source>
        <translation>Recortando...</translation>
    </message>
    <message>
        <source>The recording was left as it was.</source>
        <translation>La grabación se ha dejado como estaba.</translation>
    </message>
    <message>
        <source>Cannot trim the recording: %1</source>
        <translation>No se puede recortar la grabación: %1</translation>
    </message>
</context>
<context>
    <name>UploadKeyStore</name>
    <message>
        <source>This is not an upload key: it may hold only letters, digits and . _ ~ + / - =</source>
        <translation>Esto no es una clave de subida: solo puede contener letras, dígitos y . _ ~ + / - =</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>%1 settings</source>
        <translation>Configuración de %1</translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Idioma:</translation>
    </message>
    <message>
        <source>Show the record button</source>
        <translation>Mostrar el botón de grabación</translation>
    </message>
    <message>
        <source>Key:</source>
        <translation>Tecla:</translation>
    </message>
    <message>
        <source>Print Screen starts a recording.</source>
        <translation>La tecla Imprimir pantalla inicia una grabación.</translation>
    </message>
    <message>
        <source>To start and stop recordings with a key, add a shortcut in the desktop&apos;s keyboard settings that runs: %1</source>
        <translation>Para iniciar y detener grabaciones con una tecla, añada en la configuración del teclado del escritorio un atajo que ejecute: %1</translation>
    </message>
</context>
<context>
    <name>ServicePage</name>
    <message>
        <source>Upload service</source>
        <translation>Servicio de subida</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Dirección:</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>&amp;Comprobar</translation>
    </message>
    <message>
        <source>Upload key:</source>
        <translation>Clave de subida:</translation>
    </message>
    <message>
        <source>Type or paste a new key, then press Enter</source>
        <translation>Escriba o pegue una clave nueva y pulse Intro</translation>
    </message>
    <message>
        <source>Type the address of the upload service, for example https://videos.example.org</source>
        <translation>Escriba la dirección del servicio de subida, por ejemplo https://videos.example.org</translation>
    </message>
    <message>
        <source>An address has no spaces inside.</source>
        <translation>Una dirección no lleva espacios.</translation>
    </message>
    <message>
        <source>The address must start with http:// or https://</source>
        <translation>La dirección debe empezar por http:// o https://</translation>
    </message>
    <message>
        <source>No user name or password in the address: it would be stored in the clear. Use an upload key.</source>
        <translation>Sin nombre de usuario ni contraseña en la dirección: se guardaría sin cifrar. Use una clave de subida.</translation>
    </message>
    <message>
        <source>The address has no host name.</source>
        <translation>La dirección no tiene nombre de host.</translation>
    </message>
    <message>
        <source>This host name is not valid.</source>
        <translation>Este nombre de host no es válido.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <translation>El puerto debe ser un número de 1 a 65535.</translation>
    </message>
    <message>
        <source>The address may not hold ? or #: the service&apos;s paths are added to it.</source>
        <translation>La dirección no puede llevar ? ni #: se le añaden las rutas del servicio.</translation>
    </message>
    <message>
        <source>Storing the key...</source>
        <translation>Guardando la clave...</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Comprobando...</translation>
    </message>
    <message>
        <source>The upload key is stored in the desktop&apos;s secret store.</source>
        <translation>La clave de subida está guardada en el almacén de secretos del escritorio.</translation>
    </message>
    <message>
        <source>The upload key could not be stored: %1</source>
        <translation>No se pudo guardar la clave de subida: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s secret store could not be read: %1</source>
        <translation>No se pudo leer el almacén de secretos del escritorio: %1</translation>
    </message>
    <message>
        <source>An upload key is stored for this address (not shown).</source>
        <translation>Hay una clave de subida guardada para esta dirección (no se muestra).</translation>
    </message>
    <message>
        <source>No upload key is stored for this address.</source>
        <translation>No hay ninguna clave de subida guardada para esta dirección.</translation>
    </message>
</context>
<context>
    <name>ServiceCheck</name>
    <message>
        <source>This is a Vidlark upload service, and it takes uploads from this computer.</source>
        <translation>Es un servicio de subida de Vidlark y acepta subidas de este ordenador.</translation>
    </message>
    <message>
        <source>Nothing answers at this address (connection refused). Check the address and whether the service runs.</source>
        <translation>Nada responde en esta dirección (conexión rechazada). Compruebe la dirección y si el servicio está en marcha.</translation>
    </message>
    <message>
        <source>No computer is known by the name %1 (host not found).</source>
        <translation>No se conoce ningún equipo con el nombre %1 (host no encontrado).</translation>
    </message>
    <message>
        <source>No answer within %1 seconds.</source>
        <translation>Sin respuesta en %1 segundos.</translation>
    </message>
    <message>
        <source>Something answers at this address, but it is not a Vidlark upload service (%1).</source>
        <translation>Algo responde en esta dirección, pero no es un servicio de subida de Vidlark (%1).</translation>
    </message>
    <message>
        <source>The secure connection failed: %1</source>
        <translation>Falló la conexión segura: %1</translation>
    </message>
    <message>
        <source>This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one.</source>
        <translation>Este servicio solo acepta subidas con una clave de subida, y no hay ninguna guardada para él. Pida una a quien lo administra.</translation>
    </message>
    <message>
        <source>The service refused the upload key: it is wrong or was revoked.</source>
        <translation>El servicio rechazó la clave de subida: es incorrecta o fue revocada.</translation>
    </message>
    <message>
        <source>The service refuses uploads: %1</source>
        <translation>El servicio rechaza las subidas: %1</translation>
    </message>
    <message>
        <source>The service could not be reached: %1</source>
        <translation>No se pudo llegar al servicio: %1</translation>
    </message>
</context>
<context>
    <name>RecordingPage</name>
    <message>
        <source>Recording</source>
        <translation>Grabación</translation>
    </message>
    <message>
        <source>Frames per second:</source>
        <translation>Fotogramas por segundo:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Calidad:</translation>
    </message>
    <message>
        <source>Smaller file</source>
        <translation>Archivo más pequeño</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>Equilibrada</translation>
    </message>
    <message>
        <source>Sharper</source>
        <translation>Más nítida</translation>
    </message>
    <message>
        <source>Constant frame rate, for video editors</source>
        <translation>Frecuencia de fotogramas constante, para editores de vídeo</translation>
    </message>
    <message>
        <source>Show clicks</source>
        <translation>Mostrar clics</translation>
    </message>
    <message>
        <source>On Wayland no program sees clicks outside its own windows, so clicks cannot be shown.</source>
        <translation>En Wayland ningún programa ve los clics fuera de sus propias ventanas, así que no se pueden mostrar.</translation>
    </message>
    <message>
        <source>Sound format:</source>
        <translation>Formato de sonido:</translation>
    </message>
    <message>
        <source>Videos folder:</source>
        <translation>Carpeta de vídeos:</translation>
    </message>
    <message>
        <source>Videos folder</source>
        <translation>Carpeta de vídeos</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Elegir...</translation>
    </message>
    <message>
        <source>Type the folder where recordings are saved.</source>
        <translation>Escriba la carpeta donde se guardan las grabaciones.</translation>
    </message>
    <message>
        <source>Type the whole path, starting with /</source>
        <translation>Escriba la ruta completa, empezando por /</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Esta carpeta no existe.</translation>
    </message>
    <message>
        <source>This is a file, not a folder.</source>
        <translation>Es un archivo, no una carpeta.</translation>
    </message>
    <message>
        <source>You may not write into this folder.</source>
        <translation>No tiene permiso para escribir en esta carpeta.</translation>
    </message>
    <message>
        <source>Countdown before recording:</source>
        <translation>Cuenta atrás antes de grabar:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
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
        <translation>El ajuste &quot;%1&quot; contiene &quot;%2&quot;, que no se puede usar; se usa &quot;%3&quot; en su lugar.</translation>
    </message>
    <message>
        <source>The sound settings cannot be written to %1.</source>
        <translation>No se pueden guardar los ajustes de sonido en %1.</translation>
    </message>
</context>
<context>
    <name>SoundDeviceBox</name>
    <message>
        <source>Microphone</source>
        <translation>Micrófono</translation>
    </message>
    <message>
        <source>Desktop sound</source>
        <translation>Sonido del escritorio</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Dispositivo:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Nivel:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Predeterminado (%1)</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (no conectado)</translation>
    </message>
    <message>
        <source>No sound server is reachable (%1).</source>
        <translation>No se puede acceder a ningún servidor de sonido (%1).</translation>
    </message>
    <message>
        <source>This device is not connected.</source>
        <translation>Este dispositivo no está conectado.</translation>
    </message>
    <message>
        <source>The level cannot be measured (%1).</source>
        <translation>No se puede medir el nivel (%1).</translation>
    </message>
</context>
<context>
    <name>SoundSettingsPane</name>
    <message>
        <source>Sound</source>
        <translation>Sonido</translation>
    </message>
    <message>
        <source>Record sound from:</source>
        <translation>Grabar el sonido de:</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Sin sonido</translation>
    </message>
    <message>
        <source>The microphone</source>
        <translation>El micrófono</translation>
    </message>
    <message>
        <source>The desktop sound</source>
        <translation>El sonido del escritorio</translation>
    </message>
    <message>
        <source>The microphone and the desktop sound</source>
        <translation>El micrófono y el sonido del escritorio</translation>
    </message>
</context>
</TS>
