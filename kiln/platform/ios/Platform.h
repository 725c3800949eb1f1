// Every seam through which a lower layer reaches the platform, installed in one place at start-up.
// The program entry calls installPlatform() before anything else of the engine runs; tests of the
// platform and of the game call it from their support.
//
//   seam                                   declared in (read by)              installed
//   FileUtils::setFactory                  kiln/core (every layer)            FileUtilsApple::newInstance
//   Texture2D::setTextRenderer             kiln/render (labels in platform    Device::getTextureDataForText
//                                          fonts, through Texture2D)
//   setAccelerometer                       kiln/scene (Layer)                 the device's accelerometer
//   host::setAssetFaultReporter            host (the fonts and their          logAssetFault
//                                          configuration)
//
//   SimpleAudioEngine::setInstance         kiln/audio (the game's screens)    nothing: the facade
//                                                                             itself, tests a fake
//   SystemUtils::setInstance               game (screens, pause, results)     AppDelegate, with the
//                                                                             host's services
//
// Every seam has a setter where null puts a stand-in back (a do-nothing one, or for the audio facade
// the facade itself, which plays nothing without a device) and a getter that never returns null.
// Two seams are installed elsewhere, by the layer that owns both of their ends: the director
// installs itself as the render code's RenderDirector, and its console as the log forwarder.
#pragma once

namespace kiln {

void installPlatform();
// Puts every seam above back to its stand-in (tests).
void uninstallPlatform();

} // namespace kiln
