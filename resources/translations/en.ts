<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CropCtrl</name>
    <message>
        <source>Can not save file</source>
        <translation>Can not save file</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Finishing...</source>
        <translation>Finishing...</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Record with sound</source>
        <translation>Record with sound</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save video to computer</source>
        <translation>Save video to computer</translation>
    </message>
    <message>
        <source>Select the area</source>
        <translation>Select the area</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Share to facebook</source>
        <translation>Share to Facebook</translation>
    </message>
    <message>
        <source>Share to google+</source>
        <translation>Share to Google+</translation>
    </message>
    <message>
        <source>Share to twitter</source>
        <translation>Share to Twitter</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Upload video to server</source>
        <translation>Upload video to server</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Trim</translation>
    </message>
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>There are no items</source>
        <translation>There are no items</translation>
    </message>
</context>
<context>
    <name>HistoryWidgetItem</name>
    <message>
        <source>Copy to clipboard</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>Open link in browser</source>
        <translation>Open link in browser</translation>
    </message>
    <message>
        <source>Remove record</source>
        <translation>Remove record</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>the stored upload key is not a valid key</source>
        <translation>the stored upload key is not a valid key</translation>
    </message>
    <message>
        <source>The recording is kept in %1</source>
        <translation>The recording is kept in %1</translation>
    </message>
    <message>
        <source>too many uploads</source>
        <translation>too many uploads</translation>
    </message>
    <message>
        <source>The upload service refused the upload for now: %1</source>
        <translation>The upload service refused the upload for now: %1</translation>
    </message>
    <message>
        <source>The upload service refused this computer&apos;s upload key: it is wrong or was revoked. Store a valid one with: vidlark --set-upload-key</source>
        <translation>The upload service refused this computer&apos;s upload key: it is wrong or was revoked. Store a valid one with: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key, and none could be read from the desktop&apos;s secret store: %1</source>
        <translation>This upload service takes uploads only with an upload key, and none could be read from the desktop&apos;s secret store: %1</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: vidlark --set-upload-key</source>
        <translation>This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>Record video</source>
        <translation>Record video</translation>
    </message>
    <message>
        <source>Service temporarily not working. Please try again later</source>
        <translation>Service temporarily not working. Please try again later</translation>
    </message>
    <message>
        <source>No recording to pause or resume</source>
        <translation>No recording to pause or resume</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Show/hide record button</translation>
    </message>
    <message>
        <source>Upload error</source>
        <translation>Upload error</translation>
    </message>
    <message>
        <source>Video link copied to clipboard</source>
        <translation>Video link copied to clipboard</translation>
    </message>
    <message>
        <source>Click here to copy the video link</source>
        <translation>Click here to copy the video link</translation>
    </message>
    <message>
        <source>use PrintScreen button</source>
        <translation>use PrintScreen button</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Settings...</translation>
    </message>
</context>
<context>
    <name>ProgressWidget</name>
    <message>
        <source>Loading, please wait...</source>
        <translation>Loading, please wait...</translation>
    </message>
</context>
<context>
    <name>SnapshotButton</name>
    <message>
        <source>Press to record video</source>
        <translation>Press to record video</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Show/hide record button</translation>
    </message>
</context>
<context>
    <name>TrimWindow</name>
    <message>
        <source>Trim recording</source>
        <translation>Trim recording</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Start %1, end %2, length %3</source>
        <translation>Start %1, end %2, length %3</translation>
    </message>
    <message>
        <source>Reading the recording...</source>
        <translation>Reading the recording...</translation>
    </message>
    <message>
        <source>Cannot open the recording: %1</source>
        <translation>Cannot open the recording: %1</translation>
    </message>
    <message>
        <source>Trimming...</source>
        <translation>Trimming...</translation>
    </message>
    <message>
        <source>The recording was left as it was.</source>
        <translation>The recording was left as it was.</translation>
    </message>
    <message>
        <source>Cannot trim the recording: %1</source>
        <translation>Cannot trim the recording: %1</translation>
    </message>
</context>
<context>
    <name>UploadKeyStore</name>
    <message>
        <source>This is not an upload key: it may hold only letters, digits and . _ ~ + / - =</source>
        <translation>This is not an upload key: it may hold only letters, digits and . _ ~ + / - =</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>%1 settings</source>
        <translation>%1 settings</translation>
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
        <translation>Language:</translation>
    </message>
    <message>
        <source>Show the record button</source>
        <translation>Show the record button</translation>
    </message>
    <message>
        <source>Key:</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>Print Screen starts a recording.</source>
        <translation>Print Screen starts a recording.</translation>
    </message>
    <message>
        <source>To start and stop recordings with a key, add a shortcut in the desktop&apos;s keyboard settings that runs: %1</source>
        <translation>To start and stop recordings with a key, add a shortcut in the desktop&apos;s keyboard settings that runs: %1</translation>
    </message>
</context>
<context>
    <name>ServicePage</name>
    <message>
        <source>Upload service</source>
        <translation>Upload service</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>&amp;Check</translation>
    </message>
    <message>
        <source>Upload key:</source>
        <translation>Upload key:</translation>
    </message>
    <message>
        <source>Type or paste a new key, then press Enter</source>
        <translation>Type or paste a new key, then press Enter</translation>
    </message>
    <message>
        <source>Type the address of the upload service, for example https://videos.example.org</source>
        <translation>Type the address of the upload service, for example https://videos.example.org</translation>
    </message>
    <message>
        <source>An address has no spaces inside.</source>
        <translation>An address has no spaces inside.</translation>
    </message>
    <message>
        <source>The address must start with http:// or https://</source>
        <translation>The address must start with http:// or https://</translation>
    </message>
    <message>
        <source>No user name or password in the address: it would be stored in the clear. Use an upload key.</source>
        <translation>No user name or password in the address: it would be stored in the clear. Use an upload key.</translation>
    </message>
    <message>
        <source>The address has no host name.</source>
        <translation>The address has no host name.</translation>
    </message>
    <message>
        <source>This host name is not valid.</source>
        <translation>This host name is not valid.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <translation>The port must be a number from 1 to 65535.</translation>
    </message>
    <message>
        <source>The address may not hold ? or #: the service&apos;s paths are added to it.</source>
        <translation>The address may not hold ? or #: the service&apos;s paths are added to it.</translation>
    </message>
    <message>
        <source>Storing the key...</source>
        <translation>Storing the key...</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>The upload key is stored in the desktop&apos;s secret store.</source>
        <translation>The upload key is stored in the desktop&apos;s secret store.</translation>
    </message>
    <message>
        <source>The upload key could not be stored: %1</source>
        <translation>The upload key could not be stored: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s secret store could not be read: %1</source>
        <translation>The desktop&apos;s secret store could not be read: %1</translation>
    </message>
    <message>
        <source>An upload key is stored for this address (not shown).</source>
        <translation>An upload key is stored for this address (not shown).</translation>
    </message>
    <message>
        <source>No upload key is stored for this address.</source>
        <translation>No upload key is stored for this address.</translation>
    </message>
</context>
<context>
    <name>ServiceCheck</name>
    <message>
        <source>This is a Vidlark upload service, and it takes uploads from this computer.</source>
        <translation>This is a Vidlark upload service, and it takes uploads from this computer.</translation>
    </message>
    <message>
        <source>Nothing answers at this address (connection refused). Check the address and whether the service runs.</source>
        <translation>Nothing answers at this address (connection refused). Check the address and whether the service runs.</translation>
    </message>
    <message>
        <source>No computer is known by the name %1 (host not found).</source>
        <translation>No computer is known by the name %1 (host not found).</translation>
    </message>
    <message>
        <source>No answer within %1 seconds.</source>
        <translation>No answer within %1 seconds.</translation>
    </message>
    <message>
        <source>Something answers at this address, but it is not a Vidlark upload service (%1).</source>
        <translation>Something answers at this address, but it is not a Vidlark upload service (%1).</translation>
    </message>
    <message>
        <source>The secure connection failed: %1</source>
        <translation>The secure connection failed: %1</translation>
    </message>
    <message>
        <source>This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one.</source>
        <translation>This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one.</translation>
    </message>
    <message>
        <source>The service refused the upload key: it is wrong or was revoked.</source>
        <translation>The service refused the upload key: it is wrong or was revoked.</translation>
    </message>
    <message>
        <source>The service refuses uploads: %1</source>
        <translation>The service refuses uploads: %1</translation>
    </message>
    <message>
        <source>The service could not be reached: %1</source>
        <translation>The service could not be reached: %1</translation>
    </message>
</context>
<context>
    <name>RecordingPage</name>
    <message>
        <source>Recording</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Frames per second:</source>
        <translation>Frames per second:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>Smaller file</source>
        <translation>Smaller file</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>Balanced</translation>
    </message>
    <message>
        <source>Sharper</source>
        <translation>Sharper</translation>
    </message>
    <message>
        <source>Constant frame rate, for video editors</source>
        <translation>Constant frame rate, for video editors</translation>
    </message>
    <message>
        <source>Show clicks</source>
        <translation>Show clicks</translation>
    </message>
    <message>
        <source>On Wayland no program sees clicks outside its own windows, so clicks cannot be shown.</source>
        <translation>On Wayland no program sees clicks outside its own windows, so clicks cannot be shown.</translation>
    </message>
    <message>
        <source>Sound format:</source>
        <translation>Sound format:</translation>
    </message>
    <message>
        <source>Videos folder:</source>
        <translation>Videos folder:</translation>
    </message>
    <message>
        <source>Videos folder</source>
        <translation>Videos folder</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Choose...</translation>
    </message>
    <message>
        <source>Type the folder where recordings are saved.</source>
        <translation>Type the folder where recordings are saved.</translation>
    </message>
    <message>
        <source>Type the whole path, starting with /</source>
        <translation>Type the whole path, starting with /</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>This folder does not exist.</translation>
    </message>
    <message>
        <source>This is a file, not a folder.</source>
        <translation>This is a file, not a folder.</translation>
    </message>
    <message>
        <source>You may not write into this folder.</source>
        <translation>You may not write into this folder.</translation>
    </message>
    <message>
        <source>Countdown before recording:</source>
        <translation>Countdown before recording:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 seconds</translation>
    </message>
</context>
<context>
    <name>SoundSettings</name>
    <message>
        <source>The setting &quot;%1&quot; holds &quot;%2&quot;, which cannot be used; &quot;%3&quot; is used instead.</source>
        <translation>The setting &quot;%1&quot; holds &quot;%2&quot;, which cannot be used; &quot;%3&quot; is used instead.</translation>
    </message>
    <message>
        <source>The sound settings cannot be written to %1.</source>
        <translation>The sound settings cannot be written to %1.</translation>
    </message>
</context>
<context>
    <name>SoundDeviceBox</name>
    <message>
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Desktop sound</source>
        <translation>Desktop sound</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Level:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Default (%1)</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (not connected)</translation>
    </message>
    <message>
        <source>No sound server is reachable (%1).</source>
        <translation>No sound server is reachable (%1).</translation>
    </message>
    <message>
        <source>This device is not connected.</source>
        <translation>This device is not connected.</translation>
    </message>
    <message>
        <source>The level cannot be measured (%1).</source>
        <translation>The level cannot be measured (%1).</translation>
    </message>
</context>
<context>
    <name>SoundSettingsPane</name>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Record sound from:</source>
        <translation>Record sound from:</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>No sound</translation>
    </message>
    <message>
        <source>The microphone</source>
        <translation>The microphone</translation>
    </message>
    <message>
        <source>The desktop sound</source>
        <translation>The desktop sound</translation>
    </message>
    <message>
        <source>The microphone and the desktop sound</source>
        <translation>The microphone and the desktop sound</translation>
    </message>
</context>
</TS>
