<?php
// Tarvo, the bundle's demo product: one page that shows whether the product
// reaches its database.
require __DIR__ . '/../config/my.php';

mysqli_report(MYSQLI_REPORT_OFF);
$db = @mysqli_connect($config->db->host, $config->db->user, $config->db->password,
                      $config->db->name, (int)$config->db->port);
if ($db) {
    $status = 'Database connection: OK';
    $detail = 'MariaDB ' . mysqli_get_server_info($db) . ' on port ' . (int)$config->db->port;
    $notes = [];
    $result = mysqli_query($db, 'SELECT title, created FROM notes ORDER BY id');
    while ($result && ($row = mysqli_fetch_assoc($result))) {
        $notes[] = $row;
    }
    mysqli_close($db);
} else {
    $status = 'Database connection: FAILED';
    $detail = mysqli_connect_error();
    $notes = [];
}
function h($text) { return htmlspecialchars((string)$text, ENT_QUOTES, 'UTF-8'); }
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Tarvo</title></head>
<body>
<h1>Tarvo</h1>
<p id="database"><?= h($status) ?></p>
<p id="detail"><?= h($detail) ?></p>
<?php if ($notes): ?>
<ul>
<?php foreach ($notes as $note): ?>
  <li><?= h($note['title']) ?> <small><?= h($note['created']) ?></small></li>
<?php endforeach ?>
</ul>
<?php endif ?>
<p>PHP <?= h(PHP_VERSION) ?> &middot; <a href="/adminer/">Adminer</a></p>
</body>
</html>
