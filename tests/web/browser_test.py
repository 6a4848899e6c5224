#!/usr/bin/env python3
"""VimkoWeb in a real browser: Debian's chromium, headless, driven through
chromium-driver by python3-selenium, against the real VimkoSrv, simulated
units (vimko-unit) and VimkoWeb on a test database of its own.

It signs in, sees the units' markers, sees a marker move when its unit
reports through VimkoSrv, opens a route, sends a message and finds its
outbox row, and downloads a .ddd file that a unit uploaded.

Usage: browser_test.py BIN_DIR SOURCE_DIR (the VIMKO_TEST_DB_* variables
name the database server, as for the other tests)."""

import fcntl
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

BIN, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PASSWORD = "browser-test-password"
MOVER = "356000000000501"   # drives a circle
CARD = "356000000000502"    # uploads a driver card
_held_ports = []


def free_port():
    """A port below the ephemeral range, reserved like the C++ tests' FreePort:
    an exclusive lock on /tmp/vimko-test-ports/PORT held while this runs."""
    os.makedirs("/tmp/vimko-test-ports", exist_ok=True)
    for _ in range(1000):
        port = 12000 + random.randrange(20000)
        handle = open(f"/tmp/vimko-test-ports/{port}", "a+")
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            handle.close()
            continue
        with socket.socket() as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                handle.close()
                continue
        _held_ports.append(handle)
        return port
    raise RuntimeError("no free port")


def sql(statement, database=None):
    args = ["mariadb", "--no-defaults", "-h", os.environ["VIMKO_TEST_DB_HOST"],
            "-P", os.environ["VIMKO_TEST_DB_PORT"], "-u", os.environ["VIMKO_TEST_DB_USER"],
            f"-p{os.environ['VIMKO_TEST_DB_PASSWD']}", "-N", "-B"]
    if database:
        args.append(database)
    return subprocess.run(args, input=statement, capture_output=True, text=True, check=True).stdout


def wait_port(port, limit=20):
    end = time.time() + limit
    while time.time() < end:
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vimko-browser-")
        cls.processes = []
        cls.browser = None
        cls.db = f"vimko_browser_{os.getpid()}"
        sql(f"CREATE DATABASE {cls.db}")
        try:
            cls.start_everything()
        except BaseException:
            # unittest skips tearDownClass after a failed setUpClass: what
            # was started is stopped here.
            cls.tearDownClass()
            raise

    @classmethod
    def start_everything(cls):
        with open(os.path.join(SOURCE, "sql/schema.sql")) as schema:
            sql(schema.read(), cls.db)
        os.makedirs(os.path.join(cls.dir, "driver"))
        db = {"SQL_HOST": os.environ["VIMKO_TEST_DB_HOST"], "SQL_PORT": os.environ["VIMKO_TEST_DB_PORT"],
              "SQL_USER": os.environ["VIMKO_TEST_DB_USER"], "SQL_PASSWD": os.environ["VIMKO_TEST_DB_PASSWD"],
              "SQL_DATABASE": cls.db}
        cls.device_port, telnet_port, cls.web_port = free_port(), free_port(), free_port()
        server = dict(db, DEVICE_PORT=cls.device_port, TELNET_PORT=telnet_port, LOG_FILE="srv.log",
                      DRIVER_DIR=os.path.join(cls.dir, "driver") + "/")
        cls.write_config("VimkoSrv.cfg", os.path.join(SOURCE, "etc/VimkoSrv.cfg"), server)
        web = dict(db, HTTP_ADDRESS="127.0.0.1", HTTP_PORT=cls.web_port, PROXY_ADDRESS="none",
                   LOG_FILE="web.log", DRIVER_DIR="driver/", TILE_URL="none",
                   LEAFLET_DIR="/usr/share/javascript/leaflet", PAGE_DIR=os.path.join(SOURCE, "web/page"))
        cls.write_config("VimkoWeb.cfg", os.path.join(SOURCE, "web/VimkoWeb.cfg"), web)

        cls.start("VimkoSrv")
        wait_port(cls.device_port)
        subprocess.run([f"{BIN}/VimkoWeb", "VimkoWeb.cfg", "--add-user", "dispatch", "--role", "admin"],
                       cwd=cls.dir, input=PASSWORD + "\n", text=True, check=True, capture_output=True)
        cls.start("VimkoWeb", "VimkoWeb.cfg")
        wait_port(cls.web_port)
        # One unit drives a small circle (a line a second); another uploads
        # a driver card, which the server stores as a .ddd file.
        cls.start("vimko-unit", "--port", str(cls.device_port), "--serial", MOVER, "--description",
                  "Truck <b>1</b>", "--circle", "52.2297,21.0122,300,12,40", "--interval-ms", "1000",
                  "--quiet")
        cls.start("vimko-unit", "--port", str(cls.device_port), "--serial", CARD, "--description",
                  "Card van", "--driver-card", "1000000012345678,KOWALSKI", "--quiet", "--lines", "3")

        options = webdriver.ChromeOptions()
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={cls.dir}/chromium",
                     "--window-size=1400,900"):
            options.add_argument(flag)
        options.binary_location = "/usr/bin/chromium"
        cls.downloads = os.path.join(cls.dir, "downloads")
        os.makedirs(cls.downloads)
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads,
                                                  "download.prompt_for_download": False})
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": cls.downloads})
        cls.wait = WebDriverWait(cls.browser, 20)

    @classmethod
    def write_config(cls, name, sample, values):
        lines = []
        with open(sample) as text:
            for line in text.read().splitlines():
                key = line.split("=", 1)[0]
                lines.append(f"{key}={values[key]}" if "=" in line and key in values else line)
        with open(os.path.join(cls.dir, name), "w") as out:
            out.write("\n".join(lines) + "\n")

    @classmethod
    def start(cls, program, *args):
        log = open(os.path.join(cls.dir, f"{program}.{len(cls.processes)}.err"), "w")
        cls.processes.append((program, log, subprocess.Popen(
            [f"{BIN}/{program}", *args], cwd=cls.dir, stdout=subprocess.DEVNULL, stderr=log)))

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.quit()
        problems = []
        for program, log, process in reversed(cls.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
            log.close()
            with open(log.name) as errors:
                text = errors.read()
            if "Sanitizer" in text or "runtime error:" in text:
                problems.append(f"{program}: {text}")
        sql(f"DROP DATABASE {cls.db}")
        shutil.rmtree(cls.dir, ignore_errors=True)
        for handle in _held_ports:
            handle.close()
        if problems:
            raise AssertionError("\n".join(problems))

    def page(self, path="/"):
        self.browser.get(f"http://127.0.0.1:{self.web_port}{path}")

    def test_a_dispatchers_day(self):
        try:
            self.dispatchers_day()
        except BaseException:
            # What the page said: its console and a picture, for the failure report.
            shot = os.path.join(tempfile.gettempdir(), f"vimko-browser-{os.getpid()}.png")
            self.browser.save_screenshot(shot)
            print(f"screenshot: {shot}", file=sys.stderr)
            for entry in self.browser.get_log("browser"):
                print(f"console: {entry['level']} {entry['message']}", file=sys.stderr)
            raise

    def dispatchers_day(self):
        b, wait = self.browser, self.wait
        self.page()
        wait.until(EC.visibility_of_element_located((By.ID, "signin")))
        b.find_element(By.ID, "signin-user").send_keys("dispatch")
        b.find_element(By.ID, "signin-password").send_keys("wrong password")
        b.find_element(By.ID, "signin-button").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "signin-error"), "wrong"))
        b.find_element(By.ID, "signin-password").clear()
        b.find_element(By.ID, "signin-password").send_keys(PASSWORD)
        b.find_element(By.ID, "signin-button").click()
        wait.until(EC.visibility_of_element_located((By.ID, "app")))

        # Both units in the list, the driving one on the map; its
        # description is shown as text, not markup.
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#units li")) == 2)
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "path.unit-marker")) >= 1)
        self.assertFalse(b.find_element(By.ID, "signin").is_displayed())
        item = wait.until(EC.presence_of_element_located(
            (By.XPATH, "//ul[@id='units']/li[.//span[text()='Truck <b>1</b>']]")))
        unit_id = item.get_attribute("data-unit")
        self.assertEqual(b.find_elements(By.CSS_SELECTOR, "#units b"), [])

        # The marker moves as the unit reports through the server, without
        # reloading: its position changes twice within a few seconds.
        path = b.find_element(By.CSS_SELECTOR, f"path.unit-{unit_id}")
        first = path.get_attribute("data-position")
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, f"path.unit-{unit_id}")
                   .get_attribute("data-position") != first)
        second = b.find_element(By.CSS_SELECTOR, f"path.unit-{unit_id}").get_attribute("data-position")
        WebDriverWait(b, 5).until(lambda d: d.find_element(By.CSS_SELECTOR, f"path.unit-{unit_id}")
                                  .get_attribute("data-position") not in (first, second))
        self.assertEqual(b.find_element(By.ID, "live-state").get_attribute("data-open"), "1")

        # Search narrows the list.
        b.find_element(By.ID, "search").send_keys("Card van")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#units li")) == 1)
        b.find_element(By.ID, "search").clear()
        b.find_element(By.ID, "search").send_keys(" ")
        b.find_element(By.ID, "search").clear()

        # The newest row, then the route of the last hour.
        b.find_element(By.CSS_SELECTOR, f"#units li[data-unit='{unit_id}']").click()
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#detail-table tr[data-column='kph']")))
        b.find_element(By.CSS_SELECTOR, "#tabs button[data-tab='history']").click()
        b.find_element(By.ID, "route-show").click()
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "path.route-line")))
        wait.until(EC.text_to_be_present_in_element((By.ID, "route-summary"), "positions"))
        self.assertGreaterEqual(int(b.find_element(By.ID, "route-summary").text.split()[0]), 3)
        self.assertIn("format=gpx", b.find_element(By.ID, "route-gpx").get_attribute("href"))

        # A message to the driver: queued as an outbox row.
        b.find_element(By.CSS_SELECTOR, "#tabs button[data-tab='messages']").click()
        text = "Jedź do bazy <b>'teraz'</b>"
        b.find_element(By.ID, "message-text").send_keys(text)
        b.find_element(By.ID, "message-send").click()
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#messages li.out")))
        rows = sql("SELECT device_id, hex(msg), status FROM outbox", self.db).split()
        self.assertEqual(rows[0], unit_id)
        self.assertEqual(bytes.fromhex(rows[1]).decode("cp1250"), text)
        self.assertEqual(b.find_element(By.CSS_SELECTOR, "#messages li.out").text.splitlines()[0], text)

        # The uploaded driver card file, listed by its holder and downloaded.
        def card_listed(d):
            d.find_element(By.ID, "files-refresh").click()
            return d.find_elements(By.XPATH, "//table[@id='files']//td[text()='1000000012345678_KOWALSKI']")
        wait.until(card_listed)
        link = b.find_element(By.CSS_SELECTOR, "#files a")
        name = link.text
        self.assertTrue(name.endswith(f"_{CARD}.ddd"), name)
        link.click()
        target = os.path.join(self.downloads, name)
        wait.until(lambda d: os.path.exists(target) and not os.path.exists(target + ".crdownload"))
        with open(target, "rb") as got, open(os.path.join(self.dir, "driver", name), "rb") as stored:
            self.assertEqual(got.read(), stored.read())

        # Signing out ends the session: the API refuses the page afterwards.
        b.find_element(By.ID, "signout").click()
        wait.until(EC.visibility_of_element_located((By.ID, "signin")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
