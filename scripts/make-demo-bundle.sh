#!/usr/bin/env bash
# Assembles the Linux demo bundle: the control panel in the root, thin
# wrappers around Debian's apache2 (with mod_php), mariadb, php and htpasswd
# under the names of the Windows bundle's tools, the templates, the language
# files, Adminer and the demo product "tarvo".
#
#   scripts/make-demo-bundle.sh [--build-dir DIR | --panel FILE | --without-panel]
#                               [--ports APACHE:MYSQL] DEST
#
# DEST must be an absolute path of letters, digits, underscores and slashes
# (the panel refuses any other location). Assembling again updates the
# program files and keeps the user's data: config.user.json, config.ini, the
# product's database settings, the database, backups and logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
panel=
with_panel=1
ports=

while (($#)); do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --panel) panel=$2; shift 2 ;;
    --without-panel) with_panel=0; shift ;;
    --ports) ports=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "make-demo-bundle.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
dest=${1:?usage: scripts/make-demo-bundle.sh [options] DEST}
dest=${dest%/}

fail() { echo "make-demo-bundle.sh: $*" >&2; exit 1; }

[[ $dest == /* && $dest =~ ^[A-Za-z0-9_/]+$ ]] ||
  fail "$dest: the bundle's folder must be an absolute path of letters, digits, underscores and slashes"
if [[ -n $ports && ! $ports =~ ^[0-9]+:[0-9]+$ ]]; then
  fail "--ports wants APACHE:MYSQL, for example 8080:3307"
fi
if ((with_panel)); then
  panel=${panel:-$build_dir/tvpanel}
  [[ -x $panel ]] || fail "$panel: no panel executable (build the target tvpanel first)"
fi

# What this machine's apache2 and PHP need to be found under.
modules=/usr/lib/apache2/modules
php_module=$(find "$modules" -maxdepth 1 -name 'libphp*.so' 2>/dev/null | sort -V | tail -n 1)
[[ -f $modules/mod_mpm_prefork.so ]] || fail "apache2 is missing (scripts/install-deps.sh installs it)"
[[ -n $php_module ]] || fail "mod_php is missing (scripts/install-deps.sh installs libapache2-mod-php)"
[[ -f /usr/share/adminer/adminer.php ]] || fail "Adminer is missing (scripts/install-deps.sh installs adminer)"
mime_types=/etc/mime.types
[[ -f $mime_types ]] || mime_types=/dev/null

# Folders that may be missing on a first assembly; www-data (Apache's workers
# when the bundle runs as root) must be able to walk into the bundle.
new_dirs=()
d=$dest
while [[ ! -d $d ]]; do new_dirs+=("$d"); d=$(dirname "$d"); done
mkdir -p "$dest"
((${#new_dirs[@]})) && chmod 0755 "${new_dirs[@]}"

# Files the user (or the panel) changes: only put there when missing.
keep=(runner/config.ini tarvo/config/my.php htdocs/index.html)
is_kept() {
  local f
  for f in "${keep[@]}"; do [[ $1 == "$f" ]] && return 0; done
  return 1
}

(cd "$root/demo" && find . -type f ! -name '.keep' -printf '%P\n') | while read -r rel; do
  if is_kept "$rel" && [[ -e $dest/$rel ]]; then
    continue
  fi
  mode=0644
  [[ -x $root/demo/$rel ]] && mode=0755
  install -D -m "$mode" "$root/demo/$rel" "$dest/$rel"
done

# The Apache template with this machine's module paths.
sed -i -e "s|@APACHE_MODULES@|$modules|g" -e "s|@PHP_MODULE@|$php_module|g" -e "s|@MIME_TYPES@|$mime_types|g" \
  "$dest/runner/res/apache/conf/httpd.conf"

install -D -m 0644 /usr/share/adminer/adminer.php "$dest/adminer/index.php"

languages=$root/bundle/runner/languages
if compgen -G "$languages/*.ini" >/dev/null; then
  mkdir -p "$dest/runner/languages"
  install -m 0644 "$languages"/*.ini "$dest/runner/languages/"
else
  echo "make-demo-bundle.sh: warning: no language files in $languages" >&2
fi

mkdir -p "$dest"/{apache/conf,apache/logs,apache/auth,mysql,php/logs,php/tmp,htdocs,adminer} \
  "$dest"/tarvo/{www,config,bin,backup,tmp/log}

if ((with_panel)); then
  install -m 0755 "$panel" "$dest/tvpanel"
fi

if [[ -n $ports && ! -e $dest/runner/config.user.json ]]; then
  printf '{ "apache" : { "port" : %d }, "mysql" : { "port" : %d } }' "${ports%%:*}" "${ports##*:}" \
    > "$dest/runner/config.user.json"
fi

chmod -R a+rX "$dest/apache" "$dest/php" "$dest/htdocs" "$dest/adminer" "$dest/tarvo/www" "$dest/runner/res"
echo "Bundle assembled in $dest"
