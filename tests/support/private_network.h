// A firewall between the sensor and the simulated PLC, without touching the
// machine's own: the test process moves into a network namespace of its own,
// sets nftables rules there, and everything it starts from then on (the
// simulated PLC, the sensor, a Wine server) lives behind them.
#pragma once

#include <string>

// Enters a new network namespace with its loopback up and the nftables
// ruleset (nft's own syntax) loaded, for one scope; returns to the namespace
// the process came from at its end. Needs root in the user namespace, as
// scripts/test.sh provides it. Throws std::runtime_error when the namespace
// or the rules cannot be had.
class PrivateNetwork {
 public:
  explicit PrivateNetwork(const std::string& nftRuleset);
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

 private:
  int formerNamespace_ = -1;
};

// The nftables rules of the namespace the process is in, as nft lists them.
std::string ListedNftRules();

// Wine's sockets are made by its server, so a sensor under Wine connects
// from the namespace its server was started in. When the sensor runs under
// Wine, this starts a server of its own in the namespace the process is in
// now, on a copy of the prefix (a server belongs to one prefix), and points
// WINEPREFIX at it for one scope; the server is ended and the copy removed at
// its end. Does nothing for the Linux sensor.
class PrivateWineServer {
 public:
  PrivateWineServer();
  ~PrivateWineServer();
  PrivateWineServer(const PrivateWineServer&) = delete;
  PrivateWineServer& operator=(const PrivateWineServer&) = delete;

 private:
  void Stop();
  bool wasSet_ = false;
  bool pointsAtCopy_ = false;
  std::string formerSetting_;
  std::string copyDir_;
};
