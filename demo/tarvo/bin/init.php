<?php
// Writes Tarvo's helper scripts into this folder (called by init.bat with the
// bundle's PHP and Tarvo's address).
$php = $argv[1] ?? '';
$url = $argv[2] ?? '';
if ($php === '' || !preg_match('~^https?://[^\s\'"]+/$~', $url)) {
    fwrite(STDERR, "init.php: expected the PHP executable and the product's address ending with a slash\n");
    exit(2);
}
$bin = __DIR__;
$scripts = [
    'visit.bat' => "#!/bin/sh\n# Opens Tarvo in the browser.\n"
                   . "xdg-open " . escapeshellarg($url) . " 2>/dev/null || echo " . escapeshellarg($url) . "\n",
    'backup.bat' => "#!/bin/sh\n# Backs up Tarvo's database and files.\n"
                    . "exec " . escapeshellarg($php) . ' ' . escapeshellarg("$bin/backup.php") . "\n",
];
foreach ($scripts as $name => $content) {
    if (file_put_contents("$bin/$name", $content) === false || !chmod("$bin/$name", 0755)) {
        fwrite(STDERR, "init.php: cannot write $bin/$name\n");
        exit(1);
    }
    echo "Written: $bin/$name\n";
}
exit(0);
