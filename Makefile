# Entry points for a fresh Debian machine: `make run` and `make test`.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= 2
SONDREL := $(BUILD)/src/sondrel
DEMO := 127.0.0.1;1000 毫秒;32  字节;500 毫秒;4;1
DEB_DIR := $(BUILD)/deb

# Debian packages that building and running the program need (`make run`, `make install`);
# fonts-droid-fallback gives the printed report's wide characters a face without radicals; Qt
# Charts and its SVG output draw the charts of the window, the reports and the console;
# prometheus-cpp serves the metrics of --metrics.
RUN_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev qt6-charts-dev qt6-svg-dev \
	libqt6sql6-sqlite libqt6sql6-odbc libxkbcommon-dev fonts-noto-cjk fonts-droid-fallback qt6-translations-l10n \
	unixodbc prometheus-cpp-dev
# Added for the tests: the test framework, the servers and peer tools the tests run beside
# the program (Samba's nmbd in the scan lab, LibreOffice reading the CSV exports, a real X
# server with xdotool and xterm, a headless Wayland compositor, a Prometheus server scraping a
# station, a private session bus for the desktop notifications), and the tools that build and
# check the Debian package (debootstrap for the clean-install check).
TEST_PACKAGES := libgtest-dev iproute2 iputils-ping time odbc-postgresql postgresql \
	poppler-utils traceroute fping libcap2-bin samba libreoffice-calc-nogui xvfb xdotool xterm \
	debhelper dpkg-dev lintian appstream man-db debootstrap weston qt6-wayland prometheus curl \
	nftables mtr-tiny dbus-daemon

CONFIGURE := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DSONDREL_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: deps deps-run build build-program run test bench install deb deb-check clean

# Installs what is missing of the listed packages (sudo when not root).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	  case " $$missing " in *" samba "*) \
	    echo "Samba was installed for the scan lab's own nmbd: its system services stay off."; \
	    $$sudo systemctl disable --now smbd nmbd samba-ad-dc >/dev/null 2>&1 || true;; \
	  esac; \
	  case " $$missing " in *" prometheus "*) \
	    echo "Prometheus was installed for the station tests, which start their own: its services stay off."; \
	    $$sudo systemctl disable --now prometheus prometheus-node-exporter >/dev/null 2>&1 || true;; \
	  esac; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

# The program and its two helpers only.
build-program: deps-run
	$(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Everything, the tests included.
build: deps
	$(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# The window where there is a display; otherwise a four-probe test of 127.0.0.1 in the console.
run: build-program
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(SONDREL); \
	else \
	  echo "No display: running the console mode on 127.0.0.1"; \
	  $(SONDREL) --console "$(DEMO)"; \
	fi

# Every test, then the Debian package built and checked.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) deb-check

# Stripped binaries; honours PREFIX and DESTDIR.
install: build-program
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --strip
	@echo "Sending ICMP: nothing to do where 'sysctl net.ipv4.ping_group_range' covers your group"
	@echo "(Debian 12 keeps the kernel's \"1 0\", which covers nobody). Otherwise, first:"
	@echo "  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\""
	@echo "or second, the raw-socket right for the three helpers (never for sondrel itself), each"
	@echo "used only while it is root's and writable by nobody else:"
	@echo "  sudo setcap cap_net_raw+ep $(PREFIX)/libexec/sondrel/sondrel-echo"
	@echo "  sudo setcap cap_net_raw+ep $(PREFIX)/libexec/sondrel/tracert"
	@echo "  sudo setcap cap_net_raw+ep $(PREFIX)/libexec/sondrel/Kestrune2008112.exe"

# The Debian package, built from a copy of the tree (without build folders) in $(DEB_DIR).
deb: deps
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/sondrel
	tar --exclude-vcs --exclude='./build' --exclude='./build-*' --exclude='./$(BUILD)' -cf - . \
	  | tar -C $(DEB_DIR)/sondrel -xf -
	cd $(DEB_DIR)/sondrel && CCACHE_BASEDIR="$$PWD" \
	  DEB_BUILD_OPTIONS="parallel=$(JOBS) nocheck" dpkg-buildpackage -us -uc -b
	@ls -l $(DEB_DIR)/*.deb

# lintian without errors, the file list, the postinst's grant, both man pages and the AppStream
# file; then, as root, the package installed on a clean Debian 12 (debootstrap, cached in
# $(BUILD)/clean-install) and used there by an ordinary user.
deb-check: deb
	tests/package/check_deb.sh $(DEB_DIR)
	tests/package/clean_install.sh $(DEB_DIR) $(BUILD)/clean-install

bench: build
	bench/console_flood.sh $(SONDREL)
	bench/console_flood.sh $(SONDREL) 200000 5 1000 ::1

clean:
	rm -rf $(BUILD)
